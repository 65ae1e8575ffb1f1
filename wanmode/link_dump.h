// The links of the network namespace, from one netlink dump, without the heap.
#pragma once

#include "link_message.h"

// Called for each link in turn; false ends the walk there.
using LinkVisit = bool (*)(void* context, const LinkEntry& link);

// Where a walk stands after a piece of the dump.
struct PieceEnd {
    bool done; // the dump is over, or the visitor has had enough
    int error; // 0, or why the listing failed
};

// Hands each link of one piece of a dump, the `length` bytes the kernel sent, to `visit`:
// the reading of the running system's walk, which a fake kernel's bytes go through too.
PieceEnd walk_link_piece(const char* bytes, size_t length, LinkVisit visit, void* context);

struct LinkPiece;

// The buffers of the dumps of a run: a private mapping made by the first walk and kept to
// the end of the run.
class LinkDump {
  public:
    // Hands every link, in the kernel's order (by index), to `visit` until it returns
    // false. Returns 0, or the errno of a listing that failed.
    int walk(LinkVisit visit, void* context);

  private:
    LinkPiece* pieces_ = nullptr;
};
