// Writes the words of wanmode's command language, from its tables, for the shell code that
// checks or offers them (the ifupdown hook and the bash completion): one list a line, its
// name first, the words parted by blanks, in the tables' order:
//   interface v24 v35 x21 e1 t1
// A build tool: run at build time, never installed.
#include <stdio.h>

#include "keywords.h"
#include "settings_keys.h"

namespace {

struct Line {
    FILE* out;

    Line(FILE* file, const char* name) : out(file) { fputs(name, out); }
    ~Line() { putc('\n', out); }
    void add(const char* word) { fprintf(out, " %s", word); }
};

// The words of the rows of `rows` for which `wanted` holds, on the line `name`.
template <class Row, class Wanted>
void write_rows(FILE* out, const char* name, const Row* rows, Wanted wanted) {
    Line line(out, name);
    for (; rows->word != nullptr; ++rows) {
        if (wanted(*rows)) {
            line.add(rows->word);
        }
    }
}

template <class Row>
void write_rows(FILE* out, const char* name, const Row* rows) {
    write_rows(out, name, rows, [](const Row&) { return true; });
}

template <class Record, size_t count>
void write_values(FILE* out, const char* name, const NamedValue<Record> (&values)[count]) {
    Line line(out, name);
    for (const NamedValue<Record>& value : values) {
        line.add(value.word);
    }
}

void write_protocols(FILE* out, const char* name, ProtocolShape shape) {
    write_rows(out, name, protocol_kinds,
               [shape](const ProtocolKind& protocol) { return protocol.shape == shape; });
}

// The words that begin a physical setting, and the settings one word each (the first of
// the loopback words stands for them).
void write_physical(FILE* out, const char* name, bool every_loopback_word) {
    Line line(out, name);
    for (const InterfaceKind* kind = interface_kinds; kind->word != nullptr; ++kind) {
        line.add(kind->word);
    }
    line.add("clock");
    for (const KeywordEntry* word = loopback_words; word->word != nullptr; ++word) {
        line.add(word->word);
        if (!every_loopback_word) {
            break;
        }
    }
}

void write_words(FILE* out) {
    write_physical(out, "physical", true);
    write_physical(out, "physical-setting", false);
    write_rows(out, "interface", interface_kinds);
    write_rows(out, "clock", clock_kinds);
    write_rows(out, "clock-rate", clock_kinds,
               [](const ClockKind& clock) { return clock.takes_rate; });
    write_rows(out, "loopback", loopback_words);
    write_rows(out, "protocol", protocol_kinds);
    write_protocols(out, "protocol-raw-hdlc", ProtocolShape::raw_hdlc);
    write_protocols(out, "protocol-cisco", ProtocolShape::cisco);
    write_protocols(out, "protocol-frame-relay", ProtocolShape::frame_relay);
    write_protocols(out, "protocol-bare", ProtocolShape::bare);
    write_rows(out, "encoding", encoding_kinds);
    write_rows(out, "parity", parity_kinds);
    write_values(out, "keepalive-value", keepalive_values);
    write_rows(out, "lmi", lmi_kinds);
    write_rows(out, "lmi-spec", lmi_kinds, [](const LmiKind& lmi) { return lmi.has_spec; });
    write_values(out, "lmi-value", lmi_values);
    write_rows(out, "pvc", pvc_operations);
    write_rows(out, "operstate", operstate_kinds);
    Line keys(out, "keys");
    for (const std::string_view key : key_names) {
        keys.add(key.data());
    }
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fputs("usage: words_file OUTPUT\n", stderr);
        return 2;
    }
    FILE* out = fopen(argv[1], "w");
    if (out == nullptr) {
        perror(argv[1]);
        return 1;
    }
    write_words(out);
    if (fclose(out) != 0) {
        perror(argv[1]);
        return 1;
    }
    return 0;
}
