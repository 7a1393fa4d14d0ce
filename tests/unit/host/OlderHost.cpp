// The public header in a host that compiles as C++14 and packs its own structures tightly. It only has to compile,
// with GCC and for Microsoft's ABI alike.
#pragma pack(1)
#include "DLL_TARN.h"

struct Packed {
    char byte;
    int word;
};
static_assert(sizeof(Packed) == 5, "the header leaves the host's packing as it was");
