/*
 * Turns a recorded request back into command words, then parses those words and compares the two
 * requests. The words are chosen by the request's code first and then by its type: PVC, protocol,
 * and physical line for what is left. A field that the words do not mention is not rejected while
 * they are built; a stray value in it comes to light in the final comparison of the records.
 */
#include "request_words.h"

#include <string.h>

#include <linux/if.h>
#include <linux/hdlc/ioctl.h>
#include <linux/sockios.h>

#include "command.h"
#include "keywords.h"

namespace {

// The word of `code` in `table` after `before` (if any), or false when the table has none.
template <class Row>
bool add_word(std::vector<std::string>& words, const char* before, uint32_t code,
              const Row* table) {
    // The lookup comes before anything is appended, so a code without a row adds neither `before`
    // nor a word.
    const Row* row = row_of(table, code);
    if (row == nullptr) {
        return false;
    }
    if (before != nullptr) {
        words.emplace_back(before);
    }
    words.emplace_back(row->word);
    return true;
}

template <class Record, size_t count>
void add_values(std::vector<std::string>& words, const NamedValue<Record> (&values)[count],
                const Record& record) {
    // The table's order is the order of the words, and a value of zero is written out like
    // another.
    for (const NamedValue<Record>& value : values) {
        words.emplace_back(value.word);
        words.push_back(std::to_string(record.*value.field));
    }
}

bool physical_words(const RecordedRequest& r, std::vector<std::string>& words) {
    // IF_IFACE_SYNC_SERIAL adds no word, so with a record of zeros the list stays empty. Since
    // this function is the last resort for a type, the lookup here also turns down types that no
    // table knows.
    if (r.type != IF_IFACE_SYNC_SERIAL && !add_word(words, nullptr, r.type, interface_kinds)) {
        return false;
    }
    const auto line = record_as<te1_settings>(r);
    if (line.clock_type != 0 && !add_word(words, "clock", line.clock_type, clock_kinds)) {
        return false;
    }
    if (line.clock_rate != 0) {
        words.emplace_back("rate");
        words.push_back(std::to_string(line.clock_rate));
    }
    // Each nonzero loopback gives the same word, so a value other than the one the parser sets for
    // it fails later, when the records are compared.
    if (line.loopback != 0) {
        words.emplace_back(loopback_words[0].word);
    }
    return true;
}

bool protocol_words(const ProtocolKind& protocol, const RecordedRequest& r,
                    std::vector<std::string>& words) {
    words.emplace_back(protocol.word);
    switch (protocol.shape) {
    case ProtocolShape::raw_hdlc: {
        const auto hdlc = record_as<raw_hdlc_proto>(r);
        // Zero means that the word was left out, which is no failure; a nonzero code must have a
        // row.
        return (hdlc.encoding == 0 || add_word(words, nullptr, hdlc.encoding, encoding_kinds)) &&
               (hdlc.parity == 0 || add_word(words, nullptr, hdlc.parity, parity_kinds));
    }
    case ProtocolShape::cisco:
        add_values(words, keepalive_values, record_as<cisco_proto>(r));
        return true;
    case ProtocolShape::frame_relay: {
        const auto fr = record_as<fr_proto>(r);
        // Two cases end here: lmi 0 adds no words, and a kind that lmi_has_spec turns down adds
        // "lmi" and its own word but no values.
        if (fr.lmi == 0 || !lmi_has_spec(fr.lmi)) {
            // Without LMI nothing after it: what was sent must be the defaults.
            return fr.lmi == 0 || add_word(words, "lmi", fr.lmi, lmi_kinds);
        }
        add_word(words, "lmi", fr.lmi, lmi_kinds);
        if (fr.dce != 0) {
            words.emplace_back("dce");
        }
        add_values(words, lmi_values, fr);
        return true;
    }
    case ProtocolShape::bare:
        break;
    }
    return true;
}

// A request that adds an Ethernet PVC with DLCI 16 becomes "create ether 16".
void pvc_words(uint32_t kind, uint32_t dlci, std::vector<std::string>& words) {
    words.emplace_back(adds_pvc(kind) ? "create" : "delete");
    if (ether_pvc_request(kind)) {
        words.emplace_back("ether");
    }
    words.push_back(std::to_string(dlci));
}

} // namespace

// After false, `words` may hold a part of the command, such as a protocol's word whose parity had
// no row, so use it on true alone.
bool words_of_request(const RecordedRequest& r, std::vector<std::string>& words) {
    words.clear();
    const bool pvc = adds_pvc(r.type) || deletes_pvc(r.type);
    if (r.code == SIOCDEVPRIVATE) {
        // The private request carries the kind alone: any DLCI stands for it.
        if (pvc) {
            pvc_words(r.type, 16, words);
        } else if (r.type != IF_IFACE_SYNC_SERIAL) {
            return false;
        }
        words.emplace_back("private");
        return true;
    }
    if (r.code != SIOCWANDEV) {
        return false;
    }
    if (pvc) {
        pvc_words(r.type, record_as<fr_proto_pvc>(r).dlci, words);
        return true;
    }
    // Protocols are tried before the physical line, because physical_words refuses a type that is
    // not in its own table.
    if (const ProtocolKind* protocol = row_of(protocol_kinds, r.type)) {
        return protocol_words(*protocol, r, words);
    }
    return physical_words(r, words);
}

bool grammar_builds(const RecordedRequest& r, std::string& why) {
    std::vector<std::string> words;
    if (!words_of_request(r, words)) {
        why = "no words of the language make this request";
        return false;
    }
    std::string line;
    std::vector<char*> tokens;
    // The loop must go by reference: the tokens point into the strings of `words`, which has to
    // stay unchanged until the parse is done.
    for (std::string& word : words) {
        line += " " + word;
        tokens.push_back(word.data());
    }
    const Parsed parsed = parse_command(Cursor(tokens.data(), static_cast<int>(tokens.size())));
    const Request& request = parsed.request;
    // `why` is filled before the comparisons and so is not empty on success either; it means
    // something after false alone.
    why = "the words" + line + " ";
    if (parsed.outcome != Parsed::Outcome::request) {
        why += "make no request";
        return false;
    }
    // A request of size zero must have come with a null record, and one with a size must have come
    // with a record.
    if (request.code != r.code || request.kind != r.type || request.size != r.size ||
        r.record_null != (request.size == 0)) {
        why += "make a request of another code, kind or size";
        return false;
    }
    // The sizes are known to be equal by now. The bound is tested first so that memcmp stays
    // inside the recorded bytes; it compares padding too.
    if (request.size > sizeof r.record || memcmp(&request.record, r.record, request.size) != 0) {
        why += "make another record";
        return false;
    }
    return true;
}
