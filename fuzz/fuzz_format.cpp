// Fuzz target: the message formatter. The input is a format text; every
// argument slot points at a text of the input, so a "%s" reads a real text
// and a number conversion sees a large value. The output must stay within
// the buffer and end with its NUL.
#include <cstdlib>
#include <cstring>
#include <string>

#include "frame/format.h"

namespace {

constexpr size_t kSlots = 8;
constexpr size_t kBufferSize = 256;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size) {
  std::string Format(reinterpret_cast<const char*>(Data), Size);
  std::string Argument = Format.substr(Format.size() / 2);
  UINT64 Slots[kSlots];
  for (size_t I = 0; I < kSlots; I++) {
    Slots[I] = reinterpret_cast<UINTN>(Argument.c_str());
  }
  // The size varies with the input too, down to a buffer of one byte.
  UINTN BufferSize = Size == 0 ? 1 : 1 + Data[0] % kBufferSize;
  CHAR8* Buffer = static_cast<CHAR8*>(std::malloc(BufferSize));
  UINTN Written = FormatTextV(Buffer, BufferSize, Format.c_str(), FORMAT_ARGS{Slots, kSlots});
  if (Written >= BufferSize || Buffer[Written] != 0) {
    std::abort();
  }
  CHAR8 SizeText[10];
  FormatSizeText(SizeText, Slots[0] ^ (Size * 0x9E3779B97F4A7C15ULL), static_cast<UINT8>(Size & 1));
  if (std::memchr(SizeText, 0, sizeof(SizeText)) == nullptr) {
    std::abort();
  }
  std::free(Buffer);
  return 0;
}
