/*
 * Lays out netlink messages one after another in a caller's buffer. take reserves zeroed, aligned
 * room; add_link builds its message from several takes, and add_done and add_error go through
 * add_message. A take that does not fit sets full_, which makes the later takes of the same
 * message fail too, until the adding method clears it and reports the failure.
 */
#include "link_messages.h"

#include <string.h>

#include <linux/if.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>

void* MessageBuffer::take(size_t size) {
    const size_t at = NLMSG_ALIGN(used_);
    // `at` is compared first, since capacity_ - at would wrap around if the aligned start lay past
    // the end.
    if (full_ || at > capacity_ || NLMSG_ALIGN(size) > capacity_ - at) {
        full_ = true;
        return nullptr;
    }
    memset(bytes_ + at, 0, NLMSG_ALIGN(size));
    used_ = at + size;
    return bytes_ + at;
}

void MessageBuffer::add_attribute(uint16_t type, const void* data, size_t size,
                                  size_t stated_size) {
    auto* attribute = static_cast<rtattr*>(take(RTA_LENGTH(size)));
    if (attribute == nullptr) {
        return;
    }
    attribute->rta_type = type;
    // The stated size differs from the copied one only for attribute_too_long.
    attribute->rta_len = static_cast<unsigned short>(RTA_LENGTH(stated_size));
    memcpy(RTA_DATA(attribute), data, size);
    // Counts the padding as used: a one-byte attribute takes 5 bytes and moves used_ on by 8.
    used_ = NLMSG_ALIGN(used_);
}

bool MessageBuffer::add_link(const LinkMessage& link, bool in_dump) {
    const size_t before = used_;
    const size_t start = NLMSG_ALIGN(used_);
    auto* header = static_cast<nlmsghdr*>(take(NLMSG_HDRLEN));
    auto* info = static_cast<ifinfomsg*>(take(sizeof(ifinfomsg)));
    if (info != nullptr) {
        header->nlmsg_type = link.message_type;
        header->nlmsg_flags = in_dump ? NLM_F_MULTI : 0;
        info->ifi_family = AF_UNSPEC;
        info->ifi_type = link.type;
        info->ifi_index = link.index;
        info->ifi_flags = link.flags;
    }
    // Attributes around the name and the state, as a kernel's message has them.
    const uint32_t mtu = 1500;
    add_attribute(IFLA_MTU, &mtu, sizeof mtu, sizeof mtu);
    char name[IFNAMSIZ * 4] = {};
    const size_t length = link.name_length < sizeof name - 1 ? link.name_length : sizeof name - 1;
    memcpy(name, link.name, length);
    const size_t with_nul = length + 1;
    switch (link.oddity) {
    case MessageOddity::no_name:
        break;
    case MessageOddity::name_unterminated:
        add_attribute(IFLA_IFNAME, name, length, length);
        break;
    case MessageOddity::attribute_too_long:
        // The 64 extra bytes must exceed what follows the name: three attributes of 8 bytes each
        // and at most 3 bytes of padding.
        add_attribute(IFLA_IFNAME, name, with_nul, with_nul + 64);
        break;
    case MessageOddity::none:
        add_attribute(IFLA_IFNAME, name, with_nul, with_nul);
        break;
    }
    const uint32_t queue = 1000;
    add_attribute(IFLA_TXQLEN, &queue, sizeof queue, sizeof queue);
    add_attribute(IFLA_OPERSTATE, &link.operstate, 1, 1);
    const uint8_t carrier = link.carrier ? 1 : 0;
    add_attribute(IFLA_CARRIER, &carrier, 1, 1);
    // One check covers all the takes above. Going back to `before` drops a half-built message and
    // leaves the earlier ones whole.
    if (full_) {
        full_ = false;
        used_ = before;
        return false;
    }
    header->nlmsg_len = static_cast<uint32_t>(used_ - start);
    return true;
}

// A message of `size` bytes in all, its header filled in; null when it does not fit.
nlmsghdr* MessageBuffer::add_message(size_t size, uint16_t type) {
    auto* header = static_cast<nlmsghdr*>(take(size));
    // A failed take has not moved used_, so clearing full_ is enough here.
    if (header == nullptr) {
        full_ = false;
        return nullptr;
    }
    header->nlmsg_len = static_cast<uint32_t>(size);
    header->nlmsg_type = type;
    header->nlmsg_flags = NLM_F_MULTI;
    return header;
}

bool MessageBuffer::add_done() {
    return add_message(NLMSG_LENGTH(sizeof(int)), NLMSG_DONE) != nullptr;
}

bool MessageBuffer::add_error(int error) {
    nlmsghdr* header = add_message(NLMSG_LENGTH(sizeof(nlmsgerr)), NLMSG_ERROR);
    if (header != nullptr) {
        static_cast<nlmsgerr*>(NLMSG_DATA(header))->error = -error;
    }
    return header != nullptr;
}
