// The user's tone curves on disk: a resource file that the host names, with one 'TONU' record of 584 big-endian
// bytes per curve.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "imaging/tone/api/tone_studio.h"
#include "platform/core/api/bytes.h"
#include "platform/core/api/fsspec.h"
#include "platform/core/api/resources.h"

namespace tone {

inline constexpr OSType kToneCurveType = 'TONU';
inline constexpr OSType kPrefsFileType = 'Pref';
inline constexpr OSType kPrefsCreator = 'OVLX';
inline constexpr std::int16_t kFirstToneCurveId = 10000;
inline constexpr std::size_t kToneCurveRecordSize = 584;
inline constexpr OSStatus kDataTooShort = -4940;

// Turns a record between its stored order and the machine's; the same swap serves both ways.
OSStatus OLFlipToneCurvePrefRecord(OSType domain, OSType type, std::int16_t id, void* data, std::size_t size,
                                   bool native, void* refCon);
OSStatus IMByteSwap_ToneCurveInfo(ToneCurveInfo* info);
OSStatus IMByteSwap_Glimra3_TONE(Glimra3_TONE* tone);
OSErr InstallUIPlugInFlippers();

// A record in the machine's order, and back. The reader refuses a record that is not one whole, sound curve.
std::optional<ToneCurveInfo> ReadToneCurveRecord(platform::ByteSpan bytes);
platform::Bytes WriteToneCurveRecord(const ToneCurveInfo& info);

OSErr OpenPreferencesFileToRead(platform::ResFileRef* pRefNum, const FSSpec& spec);
OSErr OpenPreferencesFileToWrite(platform::ResFileRef* pRefNum, const FSSpec& spec);
OSErr CreatePrefsFile(const FSSpec& spec);

}  // namespace tone
