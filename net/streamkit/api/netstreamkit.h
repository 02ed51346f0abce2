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

// A stream's devices. A collection handle is the address of the stream's device collection; a virtual handle
// (1 to 16383) names one device of it. Handles that carry addresses are pointer-sized.
std::intptr_t OVGetDeviceInfoCollection(std::intptr_t stream);  // 0 while not initialised.
std::intptr_t OVFindFirst(std::intptr_t collection);            // -11 when there is none; -16 for no collection.
std::intptr_t OVFindNext(std::intptr_t collection);             // -11 at the end.
void OVClean(std::intptr_t collection);                         // Empties it; its handles are no more.

// A device named by its numeric IPv4 or IPv6 address, asked for what it is before the call returns. The settings
// document (may be null) gives the defaults TimeOut, Retry and RetryInterval. The new virtual handle, or -15 not
// initialised, -16 no address or no numeric one, -11, -12, -17, -101.
std::intptr_t OVCreateDeviceHandle(void* stream, const char* address, const char* setting);
int OVDeleteDeviceHandle(void* stream, std::intptr_t vh);
int OVSetDeviceHandleSetting(void* stream, std::intptr_t vh, char* document);
int OVGetDeviceHandleSetting(void* stream, std::intptr_t vh, char** document);  // Freed with OVDeleteBuffer.
bool OVGetDeviceCapability(void* stream, std::intptr_t vh, char** document);    // Freed with OVDeleteBuffer.

// Receives a reply: called on a thread of its own with the virtual handle, the reply and the result. From it,
// OVTerminate of the same stream returns -16 and OVDeleteStream does nothing.
typedef void (*OVRecvCallback)(std::intptr_t vh, char* data, std::int32_t result);

// Requests. Results: 0, or -11 no such handle, -12 a request the document or settings refuse (nothing is sent),
// -13 buffer too small, -15, -16, -51 no operator, -52 time-out, -53 packet-layer failure, -54 cancelled (also a
// callback receive cut off by a newer send or receive), -101.
int OVSendStream(void* stream, std::intptr_t vh, char* document);
// With a callback it returns at once and the callback gets the result. A size of 0 hands over the handle's own
// buffer (valid until OVDeleteBuffer or the next reply); else the reply is copied into *buffer.
int OVRecvStream(void* stream, std::intptr_t vh, char** buffer, unsigned long size, OVRecvCallback callback);
int OVSendRecvStream(void* stream, std::intptr_t vh, char* document, char** buffer, OVRecvCallback callback);
int OVGetRecvStatus(void* stream, std::intptr_t vh);    // 1 success, -1 time-out, 0 otherwise or still waiting.
int OVGetRecvDataSize(void* stream, std::intptr_t vh);  // Bytes of the reply held.
int OVRecvCancel(void* stream, std::intptr_t vh);
int OVDeleteBuffer(void* stream, std::intptr_t vh, char** buffer);  // Nulls the pointer.

// Discovery. OVProbe empties the stream's collection, starts a probe and returns the collection (0 when the stream
// is not initialised or the callback is null). The callback runs on a thread of its own for each device: status 0
// for a device new to this probe, -3 for one found again (only when the probe mode asks for merge notices). It may
// call OVStopProbe, OVClean, OVSetProbeMode or any device function; OVTerminate from it returns -16 and
// OVDeleteStream does nothing, since both would free what that thread runs on. OVStopProbe closes the probe and
// waits for the devices still being asked, but never for the thread that calls it.
typedef void (*OVProbeCallback)(std::intptr_t collection, std::intptr_t vh, std::int32_t status, void* parameter);
std::intptr_t OVProbe(void* stream, OVProbeCallback callback, void* parameter);
void OVStopProbe(void* stream);
// The name of a packet library result code ("KVERR_TIMEOUT"), or "ASSERT!!" for a value that is none.
const char* converterror(std::uint32_t code);

// Named items of bytes, packed into and unpacked from one multipart MIME text. Results: 0, or -16 invalid argument,
// -17 memory, -18 no such item, -101 unexpected failure.
void* OVCreateMIMEUtil();
void OVDeleteMIMEUtil(void* handle);
int OVMIMEAdd(void* handle, char* id, char* data, int length);
int OVMIMEGetCount(void* handle);
// Items are counted from 1, in the order they were added: loop from 1 to OVMIMEGetCount. Index 0 names the first item
// as well; an index below 0 or past the count gives null. The text is the item's own, valid until it goes.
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
