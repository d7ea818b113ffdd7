// memset and memcpy for the freestanding images: the compiler emits calls to
// them for structure copies and clears, and no C library is linked.
#include <stddef.h>

extern "C" void* memset(void* Destination, int Value, size_t Count) {
  unsigned char* Out = static_cast<unsigned char*>(Destination);
  while (Count-- != 0) {
    *Out++ = static_cast<unsigned char>(Value);
  }
  return Destination;
}

extern "C" void* memcpy(void* Destination, const void* Source, size_t Count) {
  unsigned char* Out = static_cast<unsigned char*>(Destination);
  const unsigned char* In = static_cast<const unsigned char*>(Source);
  while (Count-- != 0) {
    *Out++ = *In++;
  }
  return Destination;
}

extern "C" void* memmove(void* Destination, const void* Source, size_t Count) {
  unsigned char* Out = static_cast<unsigned char*>(Destination);
  const unsigned char* In = static_cast<const unsigned char*>(Source);
  if (Out < In) {
    while (Count-- != 0) {
      *Out++ = *In++;
    }
  } else {
    while (Count-- != 0) {
      Out[Count] = In[Count];
    }
  }
  return Destination;
}
