// The links of the network namespace, from one netlink dump, without the heap.
#pragma once

#include "link_message.h"

// Called for each link in turn; false ends the walk there.
using LinkVisit = bool (*)(void* context, const LinkEntry& link);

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
