// The netlink messages that the fakes of the kernel hand wanmode's readers: a link's
// (RTM_NEWLINK, RTM_DELLINK), the end of a dump (NLMSG_DONE), an error (NLMSG_ERROR), and the
// odd link messages that wanmode must pass over. Laid out in the caller's bytes, without the
// heap.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <linux/netlink.h>

// What makes a link's message unusable: wanmode lists no link for it.
enum class MessageOddity : uint8_t {
    none,
    no_name,            // no IFLA_IFNAME attribute
    name_unterminated,  // the name's attribute lacks its NUL
    attribute_too_long, // the name's attribute runs past the end of the message
};

struct LinkMessage {
    uint16_t message_type; // RTM_NEWLINK, or RTM_DELLINK
    const char* name;
    size_t name_length;
    uint16_t type; // ARPHRD_*
    int index;
    uint32_t flags; // ifi_flags
    uint8_t operstate;
    bool carrier;
    MessageOddity oddity = MessageOddity::none;
};

// Messages one after the other, each at its aligned place, as the kernel lays out a dump's
// piece or a datagram of announcements.
class MessageBuffer {
  public:
    // `bytes`, aligned as a netlink header, of `capacity` bytes.
    MessageBuffer(void* bytes, size_t capacity)
        : bytes_(static_cast<uint8_t*>(bytes)), capacity_(capacity) {}

    // Each adds its message, or adds nothing and returns false when it does not fit. The
    // messages of a dump carry NLM_F_MULTI, an announcement's none.
    bool add_link(const LinkMessage& link, bool in_dump);
    bool add_done();
    bool add_error(int error); // the errno, which the message holds negated

    const char* data() const { return reinterpret_cast<const char*>(bytes_); }
    size_t size() const { return used_; }
    bool empty() const { return used_ == 0; }
    void clear() { used_ = 0; }

  private:
    void* take(size_t size);
    nlmsghdr* add_message(size_t size, uint16_t type);
    void add_attribute(uint16_t type, const void* data, size_t size, size_t stated_size);

    uint8_t* bytes_;
    size_t capacity_;
    size_t used_ = 0;
    bool full_ = false; // a take did not fit
};
