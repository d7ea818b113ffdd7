// The message formatter: printf-like conversions over 8-bit texts, "%R" for
// RAID levels, "%r" for UEFI statuses, and the size text of a block count.
#pragma once

#include "platform/efi.h"

// The arguments of one formatting call: one 64-bit slot per conversion, in
// order. Callers never build this by hand; the FormatText and ConsolePrint
// templates turn each typed argument into its slot, so no conversion can read
// past the arguments it was given (a missing slot reads as 0).
struct FORMAT_ARGS {
  const UINT64* Slots;
  UINT16 Count;
};

// Signed values are sign-extended, so "%d" sees its low 32 bits as given;
// pointers become their address.
template <typename T>
struct FORMAT_SLOT_OF {
  static constexpr UINT64 Get(T Value) {
    return (T(-1) < T(0)) ? static_cast<UINT64>(static_cast<INT64>(Value)) : static_cast<UINT64>(Value);
  }
};
template <typename T>
struct FORMAT_SLOT_OF<T*> {
  static UINT64 Get(T* Value) { return static_cast<UINT64>(reinterpret_cast<UINTN>(Value)); }
};
template <>
struct FORMAT_SLOT_OF<decltype(nullptr)> {
  static constexpr UINT64 Get(decltype(nullptr)) { return 0; }
};

template <typename T>
UINT64 ToFormatSlot(T Value) {
  return FORMAT_SLOT_OF<T>::Get(Value);
}

// Formats into Buffer (Size bytes, at least 1) and returns the characters
// written, the NUL not counted. A line feed is written as CR LF.
UINTN FormatTextV(CHAR8* Buffer, UINTN Size, const CHAR8* Format, FORMAT_ARGS Args);

template <typename... A>
UINTN FormatText(CHAR8* Buffer, UINTN Size, const CHAR8* Format, A... Args) {
  const UINT64 Slots[sizeof...(A) + 1] = {ToFormatSlot(Args)..., 0};
  return FormatTextV(Buffer, Size, Format, FORMAT_ARGS{Slots, static_cast<UINT16>(sizeof...(A))});
}

// Writes the size of Blocks 512-byte blocks as "465.7GB" or "1.5TB" into a
// buffer of at least 10 bytes; Round 1 rounds the decimal, 0 cuts it.
void FormatSizeText(CHAR8* Buffer, UINT64 Blocks, UINT8 Round);
