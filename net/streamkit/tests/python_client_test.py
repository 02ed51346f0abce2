#!/usr/bin/env python3
"""Loads the bundle as an outside client would; Python's own email package judges its MIME texts."""
import ctypes
import email
import email.policy
import os
import subprocess
import sys
import unittest
from email.mime.application import MIMEApplication
from email.mime.multipart import MIMEMultipart

LIBRARY = None


def load(path):
    lib = ctypes.CDLL(path)
    lib.OVCreateMIMEUtil.restype = ctypes.c_void_p
    lib.OVDeleteMIMEUtil.argtypes = [ctypes.c_void_p]
    lib.OVMIMEAdd.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.c_int]
    lib.OVMIMEGetCount.argtypes = [ctypes.c_void_p]
    lib.OVMIMEGetIDName.argtypes = [ctypes.c_void_p, ctypes.c_int]
    lib.OVMIMEGetIDName.restype = ctypes.c_char_p
    lib.OVMIMEGetData.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p),
                                  ctypes.POINTER(ctypes.c_int)]
    lib.OVMIMEEncode.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_int)]
    lib.OVMIMEDecode.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.OVMIMEDeleteBuffer.argtypes = [ctypes.c_void_p, ctypes.POINTER(ctypes.c_void_p)]
    lib.OVMIMEDelete.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    lib.OVMIMEClear.argtypes = [ctypes.c_void_p]
    lib.OVMIMESplitData.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p),
                                    ctypes.POINTER(ctypes.c_int), ctypes.POINTER(ctypes.c_void_p),
                                    ctypes.POINTER(ctypes.c_int)]
    lib.OVMIMEJoinData.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p),
                                   ctypes.POINTER(ctypes.c_int)]
    lib.OVCreateStream.restype = ctypes.c_void_p
    for name in ("OVDeleteStream", "OVTerminate"):
        getattr(lib, name).argtypes = [ctypes.c_void_p]
    lib.OVInitialize.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
    handle = ctypes.c_ssize_t
    for name in ("OVGetDeviceInfoCollection", "OVFindFirst", "OVFindNext", "_Z25OVGetDeviceInfoCollectionl",
                 "_Z11OVFindFirstl", "_Z10OVFindNextl"):
        getattr(lib, name).argtypes = [handle]
        getattr(lib, name).restype = handle
    lib.OVCreateDeviceHandle.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p]
    lib.OVCreateDeviceHandle.restype = handle
    for name in ("OVDeleteDeviceHandle", "OVGetRecvStatus", "OVGetRecvDataSize", "OVRecvCancel"):
        getattr(lib, name).argtypes = [ctypes.c_void_p, handle]
    lib.OVSendRecvStream.argtypes = [ctypes.c_void_p, handle, ctypes.c_char_p, ctypes.POINTER(ctypes.c_void_p),
                                     ctypes.c_void_p]
    lib.OVGetDeviceCapability.argtypes = [ctypes.c_void_p, handle, ctypes.POINTER(ctypes.c_void_p)]
    lib.OVGetDeviceCapability.restype = ctypes.c_bool
    return lib


class Util:
    def __init__(self):
        self.handle = LIBRARY.OVCreateMIMEUtil()
        assert self.handle

    def close(self):
        LIBRARY.OVDeleteMIMEUtil(self.handle)

    def add(self, name, data):
        return LIBRARY.OVMIMEAdd(self.handle, name, data, len(data))

    def take(self, buffer, length):
        data = ctypes.string_at(buffer, length.value)
        LIBRARY.OVMIMEDeleteBuffer(self.handle, ctypes.byref(buffer))
        assert not buffer.value
        return data

    def encode(self):
        buffer, length = ctypes.c_void_p(), ctypes.c_int()
        assert LIBRARY.OVMIMEEncode(self.handle, ctypes.byref(buffer), ctypes.byref(length)) == 0
        return self.take(buffer, length)

    def items(self):
        result = []
        for index in range(1, LIBRARY.OVMIMEGetCount(self.handle) + 1):
            result.append(LIBRARY.OVMIMEGetIDName(self.handle, index))
        return result

    def data(self, name):
        buffer, length = ctypes.c_void_p(), ctypes.c_int()
        assert LIBRARY.OVMIMEGetData(self.handle, name, ctypes.byref(buffer), ctypes.byref(length)) == 0
        return self.take(buffer, length)


SAMPLES = [
    (b"empty", b""),
    (b"one", b"\x00"),
    (b"line", bytes(range(57))),
    (b"image", bytes((i * 37 + 11) % 256 for i in range(5000))),
    (b"text", "gr\u00fc\u00dfe\r\n--not a boundary\r\n".encode()),
]


class Encode(unittest.TestCase):
    def test_python_reads_what_the_bundle_writes(self):
        util = Util()
        try:
            for name, data in SAMPLES:
                self.assertEqual(util.add(name, data), 0)
            text = util.encode()
        finally:
            util.close()
        self.assertEqual(text[-1:], b"\x00")
        message = email.message_from_bytes(text[:-1])
        self.assertTrue(message.is_multipart())
        self.assertEqual(message.get_content_type(), "multipart/related")
        self.assertEqual(message["mime-version"], "1.0")
        parts = message.get_payload()
        self.assertEqual([part["content-id"] or "" for part in parts], [name.decode() for name, _ in SAMPLES])
        self.assertEqual([part.get_payload(decode=True) for part in parts], [data for _, data in SAMPLES])
        for part in parts:
            self.assertEqual(part["content-transfer-encoding"], "base64")
            self.assertEqual(part.get_content_type(), "text/plane")


class Decode(unittest.TestCase):
    def written_by_python(self, samples):
        message = MIMEMultipart("related")
        for name, data in samples:
            part = MIMEApplication(data)
            part["Content-ID"] = name.decode()
            message.attach(part)
        return message.as_bytes(policy=email.policy.SMTP)

    def test_the_bundle_reads_what_python_writes(self):
        text = self.written_by_python(SAMPLES)
        self.assertIn(b"\r\n", text)
        util = Util()
        try:
            self.assertEqual(LIBRARY.OVMIMEDecode(util.handle, text), 0)
            self.assertEqual(util.items(), [name for name, _ in SAMPLES])
            for name, data in SAMPLES:
                self.assertEqual(util.data(name), data)
        finally:
            util.close()

    def test_a_message_cut_short_is_refused(self):
        text = self.written_by_python(SAMPLES[1:])
        util = Util()
        try:
            self.assertEqual(LIBRARY.OVMIMEDecode(util.handle, text[: len(text) * 2 // 3]), -101)
            self.assertEqual(LIBRARY.OVMIMEGetCount(util.handle), 0)
        finally:
            util.close()


class Functions(unittest.TestCase):
    def test_every_function_refuses_a_null_handle(self):
        buffer, length, other, other_length = ctypes.c_void_p(), ctypes.c_int(), ctypes.c_void_p(), ctypes.c_int()
        self.assertEqual(LIBRARY.OVMIMEAdd(None, b"a", b"x", 1), -16)
        self.assertEqual(LIBRARY.OVMIMEGetCount(None), -16)
        self.assertIsNone(LIBRARY.OVMIMEGetIDName(None, 1))
        self.assertEqual(LIBRARY.OVMIMEGetData(None, b"a", ctypes.byref(buffer), ctypes.byref(length)), -16)
        self.assertEqual(LIBRARY.OVMIMEDelete(None, b"a"), -16)
        self.assertEqual(LIBRARY.OVMIMEEncode(None, ctypes.byref(buffer), ctypes.byref(length)), -16)
        self.assertEqual(LIBRARY.OVMIMEDecode(None, b""), -16)
        self.assertEqual(LIBRARY.OVMIMESplitData(None, b"x", ctypes.byref(buffer), ctypes.byref(length),
                                                 ctypes.byref(other), ctypes.byref(other_length)), -16)
        self.assertEqual(LIBRARY.OVMIMEJoinData(None, b"x", b"y", ctypes.byref(buffer), ctypes.byref(length)), -16)
        LIBRARY.OVMIMEClear(None)
        LIBRARY.OVMIMEDeleteBuffer(None, ctypes.byref(buffer))
        LIBRARY.OVDeleteMIMEUtil(None)

    def test_a_document_and_its_items_travel_in_one_buffer(self):
        util, other = Util(), Util()
        try:
            for name, data in SAMPLES:
                self.assertEqual(util.add(name, data), 0)
            self.assertEqual(util.add(b"image", b"later"), 0)
            mime = util.encode()[:-1]
            joined, length = ctypes.c_void_p(), ctypes.c_int()
            self.assertEqual(LIBRARY.OVMIMEJoinData(util.handle, b"<Doc/>", mime, ctypes.byref(joined),
                                                    ctypes.byref(length)), 0)
            buffer = util.take(joined, length)
            self.assertEqual(buffer, b"<Doc/>\n" + mime + b"\x00")
            xml, xml_length, text, text_length = ctypes.c_void_p(), ctypes.c_int(), ctypes.c_void_p(), ctypes.c_int()
            self.assertEqual(LIBRARY.OVMIMESplitData(other.handle, buffer[:-1], ctypes.byref(xml),
                                                     ctypes.byref(xml_length), ctypes.byref(text),
                                                     ctypes.byref(text_length)), 0)
            self.assertEqual(other.take(xml, xml_length), b"<Doc/>\x00")
            text = other.take(text, text_length)
            self.assertEqual(text, mime + b"\x00")
            self.assertEqual(LIBRARY.OVMIMEDecode(other.handle, text), 0)
            self.assertEqual(other.items(), [name for name, _ in SAMPLES] + [b"image"])
            self.assertEqual(other.data(b"image"), SAMPLES[3][1])
            self.assertEqual(LIBRARY.OVMIMEDelete(other.handle, b"image"), 0)
            self.assertEqual(other.data(b"image"), b"later")
            self.assertEqual(LIBRARY.OVMIMEDelete(other.handle, b"absent"), -18)
            LIBRARY.OVMIMEClear(other.handle)
            self.assertEqual(LIBRARY.OVMIMEGetCount(other.handle), 0)
            self.assertIsNone(LIBRARY.OVMIMEGetIDName(other.handle, 0))
        finally:
            util.close()
            other.close()


class Stream(unittest.TestCase):
    def test_the_bundle_exports_its_templates_and_definitions(self):
        templates = ctypes.string_at(ctypes.addressof(ctypes.c_char.in_dll(LIBRARY, "cTamplate")))
        definitions = ctypes.string_at(ctypes.addressof(ctypes.c_char.in_dll(LIBRARY, "cPacketFormat")))
        self.assertTrue(templates.startswith(b"<DIRECTSRC>"))
        self.assertIn(b"GETDATARESOPONSE", templates)
        self.assertIn(b"00-0000Q", definitions)

    def test_the_bundle_exports_a_definition_package(self):
        length = ctypes.c_int32.in_dll(LIBRARY, "g_OVCMDEFLen").value
        package = bytes((ctypes.c_ubyte * length).in_dll(LIBRARY, "g_OVCMDEF"))
        self.assertEqual(package[:6], b"OVCM\x01\x00")
        self.assertEqual(package[64], 1)  # An XML section,
        self.assertEqual(int.from_bytes(package[65:69], "big"), length - 80)  # filling the rest.

    def test_device_functions_check_their_handles_without_the_network(self):
        stream = LIBRARY.OVCreateStream()
        buffer = ctypes.c_void_p()
        try:
            self.assertEqual(LIBRARY.OVCreateDeviceHandle(None, b"::1", None), -16)
            self.assertEqual(LIBRARY.OVCreateDeviceHandle(stream, b"::1", None), -15)
            self.assertEqual(LIBRARY.OVGetRecvStatus(None, 1), 0)
            self.assertEqual(LIBRARY.OVGetRecvDataSize(None, 1), -17)
            self.assertFalse(LIBRARY.OVGetDeviceCapability(None, 1, ctypes.byref(buffer)))
            self.assertEqual(LIBRARY.OVGetDeviceInfoCollection(stream), 0)
            self.assertEqual(LIBRARY.OVInitialize(stream, None), 0)
            for plain, cpp in (("OVGetDeviceInfoCollection", "_Z25OVGetDeviceInfoCollectionl"),
                               ("OVFindFirst", "_Z11OVFindFirstl")):
                self.assertEqual(getattr(LIBRARY, plain)(0), getattr(LIBRARY, cpp)(0))
            collection = LIBRARY.OVGetDeviceInfoCollection(stream)
            self.assertNotEqual(collection, 0)
            self.assertEqual(LIBRARY._Z25OVGetDeviceInfoCollectionl(stream), collection)
            self.assertEqual(LIBRARY.OVFindFirst(collection), -11)
            self.assertEqual(LIBRARY._Z11OVFindFirstl(collection), -11)
            self.assertEqual(LIBRARY.OVFindNext(collection), -11)
            self.assertEqual(LIBRARY.OVCreateDeviceHandle(stream, b"printer.example", None), -16)
            self.assertEqual(LIBRARY.OVCreateDeviceHandle(stream, None, None), -16)
            self.assertEqual(LIBRARY.OVDeleteDeviceHandle(stream, 1), -11)
            self.assertEqual(LIBRARY.OVSendRecvStream(stream, 1, b"<GetData/>", ctypes.byref(buffer), None), -11)
            self.assertEqual(LIBRARY.OVSendRecvStream(stream, 1, None, ctypes.byref(buffer), None), -16)
        finally:
            LIBRARY.OVDeleteStream(stream)

    def test_the_loaded_bundle_starts_and_stops_its_packet_library(self):
        stream = LIBRARY.OVCreateStream()
        other = LIBRARY.OVCreateStream()
        try:
            self.assertEqual(LIBRARY.OVInitialize(None, b""), -16)
            self.assertEqual(LIBRARY.OVTerminate(stream), -15)
            self.assertEqual(LIBRARY.OVInitialize(stream, b""), 0)
            self.assertEqual(LIBRARY.OVInitialize(stream, b""), -14)
            self.assertEqual(LIBRARY.OVInitialize(other, None), 0)
            self.assertEqual(LIBRARY.OVTerminate(stream), 0)
        finally:
            LIBRARY.OVDeleteStream(stream)
            LIBRARY.OVDeleteStream(other)

    def test_discovery_refuses_what_it_cannot_start(self):
        # Only calls that send nothing: this test has no network of its own.
        callback_type = ctypes.CFUNCTYPE(None, ctypes.c_ssize_t, ctypes.c_ssize_t, ctypes.c_int32, ctypes.c_void_p)
        LIBRARY.OVProbe.restype = ctypes.c_ssize_t
        LIBRARY.OVProbe.argtypes = [ctypes.c_void_p, callback_type, ctypes.c_void_p]
        LIBRARY.OVStopProbe.argtypes = [ctypes.c_void_p]
        LIBRARY.converterror.restype = ctypes.c_char_p
        LIBRARY.converterror.argtypes = [ctypes.c_uint32]
        heard = callback_type(lambda collection, vh, status, parameter: None)
        stream = LIBRARY.OVCreateStream()
        try:
            self.assertEqual(LIBRARY.OVProbe(None, heard, None), 0)
            self.assertEqual(LIBRARY.OVProbe(stream, heard, None), 0)  # not initialised
            self.assertEqual(LIBRARY.OVInitialize(stream, b""), 0)
            self.assertEqual(LIBRARY.OVProbe(stream, callback_type(), None), 0)  # no callback
            LIBRARY.OVStopProbe(None)
            LIBRARY.OVStopProbe(stream)
        finally:
            LIBRARY.OVDeleteStream(stream)
        self.assertEqual(LIBRARY.converterror(0x80004006), b"KVERR_OPERATION_CANCELLED")
        self.assertEqual(LIBRARY.converterror(0), b"KVERR_SUCCESS")
        self.assertEqual(LIBRARY.converterror(1), b"ASSERT!!")


def preload_sanitizer():
    """An instrumented bundle needs its sanitizer's runtime loaded before Python itself."""
    if "address" not in os.environ.get("OLVEX_SANITIZE", "") or os.environ.get("LD_PRELOAD"):
        return
    runtime = subprocess.run(["c++", "-print-file-name=libasan.so"], capture_output=True, text=True).stdout.strip()
    # Python's own allocations are never freed at exit: only the bundle's faults count.
    environment = dict(os.environ, LD_PRELOAD=runtime, ASAN_OPTIONS="detect_leaks=0")
    os.execve(sys.executable, [sys.executable] + sys.argv, environment)


if __name__ == "__main__":
    preload_sanitizer()
    LIBRARY = load(sys.argv[1])
    result = unittest.main(argv=[sys.argv[0]], exit=False).result
    failed = len(result.failures) + len(result.errors)
    print(f"{result.testsRun - failed} passed, {failed} failed")
    sys.exit(1 if failed or not result.testsRun else 0)
