/*
 * Turns a text script and an index into the answer to one interface request, and a request block
 * into one log line. answer_request has reply_at parse the reply, then apply_reply changes the
 * block and yields a result with an errno, which return_answer turns into the behaviour of a
 * system call. Describing is separate from answering and must come first, because the answer
 * overwrites the flags, kind and record that the line shows. No state is kept here between calls,
 * so the caller counts the index.
 */
#include "kernel_script.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <linux/sockios.h>

namespace {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// The reply at `index`; the bytes of an answer are read into `bytes`.
Reply reply_at(const char* script, unsigned index, unsigned char (&bytes)[256]) {
    // Starts as kind ok, which is what a null script, an index past the end, an empty item and an
    // unknown word come back as.
    Reply reply;
    if (script == nullptr) {
        return reply;
    }
    const char* item = script;
    // Each round steps past one ';'. With "ret=1;errno=5", index 1 lands on "errno=5", while index
    // 2 finds no further ';' and ends with null.
    for (unsigned i = 0; i < index && item != nullptr; ++i) {
        item = strchr(item, ';');
        item = item != nullptr ? item + 1 : nullptr;
    }
    if (item == nullptr || *item == '\0' || *item == ';') {
        return reply;
    }
    if (strncmp(item, "errno=", 6) == 0) {
        reply.kind = Reply::fail;
        // atoi stops at the ';' that ends the item, so the rest of the script needs no cutting
        // off.
        reply.number = atoi(item + 6);
    } else if (strncmp(item, "ret=", 4) == 0) {
        reply.kind = Reply::ret;
        reply.number = atoi(item + 4);
    } else if (strncmp(item, "reply=", 6) == 0) {
        reply.kind = Reply::answer;
        char* rest = nullptr;
        // Base 0 accepts decimal and 0x numbers alike, and `rest` is left at the ':' if bytes
        // follow.
        reply.kind_code = static_cast<unsigned>(strtoul(item + 6, &rest, 0));
        reply.bytes = bytes;
        if (rest != nullptr && *rest == ':') {
            ++rest;
            // Stops at 256 bytes or at the first pair that is not hex, such as the ';' or the NUL.
            // The second digit is read only after a valid first one, so the loop does not run past
            // the NUL; "0a1" gives the single byte 0x0a.
            while (reply.length < sizeof bytes) {
                int high = hex_digit(rest[0]);
                int low = high < 0 ? -1 : hex_digit(rest[1]);
                if (low < 0) {
                    break;
                }
                bytes[reply.length++] = static_cast<unsigned char>(high * 16 + low);
                rest += 2;
            }
        }
    }
    return reply;
}

// The name as text a test can compare: printable characters as they are, others as \xNN.
void quote_name(const char* name, char* out) {
    // The bound matters for a name that fills the field without a NUL. `out` needs four characters
    // for each byte and one for the NUL.
    for (size_t i = 0; i < IFNAMSIZ && name[i] != '\0'; ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        // A space is escaped too, which keeps the name one word of the log line, and a backslash,
        // which keeps escapes unambiguous.
        if (c > ' ' && c < 0x7f && c != '\\') {
            *out++ = static_cast<char>(c);
        } else {
            out += sprintf(out, "\\x%02x", c);
        }
    }
    *out = '\0';
}

void describe_link_request(const char* request_name, const ifreq& request, char* line,
                           size_t size) {
    const if_settings& settings = request.ifr_settings;
    char name[IFNAMSIZ * 4 + 1];
    quote_name(request.ifr_name, name);
    char data[2 * 256 + 1] = "null";
    const unsigned char* record =
        reinterpret_cast<const unsigned char*>(settings.ifs_ifsu.raw_hdlc);
    if (record != nullptr && is_link_query(settings.type)) {
        strcpy(data, "out");
    } else if (record != nullptr) {
        // A longer record is cut to the 256 bytes that `data` has room for, while size= still
        // shows the stated size.
        size_t shown = settings.size < 256 ? settings.size : 256;
        for (size_t i = 0; i < shown; ++i) {
            sprintf(data + 2 * i, "%02x", record[i]);
        }
        data[2 * shown] = '\0';
    }
    snprintf(line, size, "%s name=%s type=0x%x size=%u data=%s%s", request_name, name,
             settings.type, settings.size, data, block_is_clean(request) ? "" : " dirty");
}

} // namespace

bool is_interface_request(unsigned long code) {
    return code == SIOCWANDEV || code == SIOCDEVPRIVATE || code == SIOCGIFFLAGS ||
           code == SIOCSIFFLAGS || code == SIOCSIFNAME;
}

bool is_link_query(unsigned type) {
    return type == IF_GET_IFACE || type == IF_GET_PROTO;
}

bool block_is_clean(const ifreq& block) {
    const unsigned char* name = reinterpret_cast<const unsigned char*>(block.ifr_name);
    for (size_t i = strnlen(block.ifr_name, IFNAMSIZ); i < IFNAMSIZ; ++i) {
        if (name[i] != 0) {
            return false;
        }
    }
    const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&block);
    for (size_t i = IFNAMSIZ + sizeof(if_settings); i < sizeof(ifreq); ++i) {
        if (bytes[i] != 0) {
            return false;
        }
    }
    return true;
}

void describe_request(unsigned long code, const ifreq& block, char* line, size_t size) {
    char name[IFNAMSIZ * 4 + 1];
    quote_name(block.ifr_name, name);
    if (code == SIOCWANDEV) {
        describe_link_request("SIOCWANDEV", block, line, size);
    } else if (code == SIOCDEVPRIVATE) {
        describe_link_request("SIOCDEVPRIVATE", block, line, size);
    } else if (code == SIOCGIFFLAGS) {
        snprintf(line, size, "SIOCGIFFLAGS name=%s", name);
    } else if (code == SIOCSIFFLAGS) {
        // ifr_flags is a signed short: without the step through unsigned short, 0x9043 would print
        // as 0xffff9043.
        snprintf(line, size, "SIOCSIFFLAGS name=%s flags=0x%x", name,
                 static_cast<unsigned>(static_cast<unsigned short>(block.ifr_flags)));
    } else {
        // Any code not matched above is described as a rename, so callers check
        // is_interface_request first.
        char new_name[IFNAMSIZ * 4 + 1];
        quote_name(block.ifr_newname, new_name);
        snprintf(line, size, "SIOCSIFNAME name=%s newname=%s", name, new_name);
    }
}

ScriptedAnswer apply_reply(const Reply& reply, unsigned long code, ifreq& block) {
    if (reply.kind == Reply::fail) {
        return {-1, reply.number};
    }
    if (reply.kind == Reply::ret) {
        return {reply.number, 0};
    }
    if (code == SIOCGIFFLAGS) {
        block.ifr_flags = static_cast<short>(reply.kind == Reply::answer ? reply.kind_code : 0);
    } else if (reply.kind == Reply::answer && (code == SIOCWANDEV || code == SIOCDEVPRIVATE)) {
        if_settings& settings = block.ifr_settings;
        settings.type = reply.kind_code;
        unsigned char* out = reinterpret_cast<unsigned char*>(settings.ifs_ifsu.raw_hdlc);
        // The smaller size wins: a 12-byte reply to a 4-byte record copies 4 bytes. settings.size
        // itself is not changed.
        size_t copied = reply.length < settings.size ? reply.length : settings.size;
        if (out != nullptr && copied != 0) {
            memcpy(out, reply.bytes, copied);
        }
    }
    return {0, 0};
}

ScriptedAnswer answer_request(const char* script, unsigned index, unsigned long code,
                              ifreq& block) {
    // Reply only points at its bytes, so they live here until apply_reply has copied them.
    unsigned char bytes[256];
    return apply_reply(reply_at(script, index, bytes), code, block);
}

int return_answer(const ScriptedAnswer& answer) {
    if (answer.error != 0) {
        errno = answer.error;
    }
    return answer.result;
}

// Noinline, so that the area is below the caller's frame: the area that the program's next
// calls take for their own frames.
__attribute__((noinline)) void paint_stack() {
    // volatile keeps the writes, which could otherwise be dropped because the area is never read.
    volatile unsigned char area[16384];
    for (size_t i = 0; i < sizeof area; ++i) {
        area[i] = 0xa5;
    }
}
