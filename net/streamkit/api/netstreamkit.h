// The functions that NetStreamKit exports. Every text is UTF-8 and ends in a zero byte.
#pragma once

#include <cstdint>

extern "C" {

// One client's stream. Results: 0, or -14 already initialised, -15 not initialised, -16 invalid argument or packet
// library not started, -17 failure while initialising.
void* OVCreateStream();
void OVDeleteStream(void* stream);  // Terminates an initialised stream first.
int OVInitialize(void* stream, const char* text);
int OVTerminate(void* stream);
// What the next discovery looks for. -12 for a document without a usable Mode, -101 for one that is no XML.
int OVSetProbeMode(void* stream, const char* document);

// Named items of bytes, packed into and unpacked from one multipart MIME text. Results: 0, or -16 invalid argument,
// -17 memory, -18 no such item, -101 unexpected failure.
void* OVCreateMIMEUtil();
void OVDeleteMIMEUtil(void* handle);
int OVMIMEAdd(void* handle, char* id, char* data, int length);
int OVMIMEGetCount(void* handle);
char* OVMIMEGetIDName(void* handle, int index);
int OVMIMEGetData(void* handle, char* id, char** data, int* length);
int OVMIMEDelete(void* handle, char* id);
void OVMIMEClear(void* handle);
int OVMIMEEncode(void* handle, char** text, int* length);
int OVMIMEDecode(void* handle, char* text);
int OVMIMESplitData(void* handle, char* in, char** xml, int* xmlLength, char** mime, int* mimeLength);
int OVMIMEJoinData(void* handle, char* xml, char* mime, char** out, int* length);
void OVMIMEDeleteBuffer(void* handle, char** buffer);

}  // extern "C"
