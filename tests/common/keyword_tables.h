// wanmode's tables of kinds seen alike, whatever their rows hold beside the word and the
// code: for the tests that walk every row of every table.
#pragma once

#include <cstdint>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "keywords.h"

struct TableRow {
    std::string word;
    uint32_t value;
};

struct Table {
    const char* name;
    std::vector<TableRow> rows;
};

inline void PrintTo(const Table& table, std::ostream* out) {
    *out << table.name;
}

template <class Row>
Table table_of(const char* name, const Row* rows) {
    Table table{name, {}};
    for (; rows->word != nullptr; ++rows) {
        table.rows.push_back({rows->word, rows->value});
    }
    return table;
}

inline std::vector<Table> keyword_tables() {
    return {table_of("interface_kinds", interface_kinds),
            table_of("clock_kinds", clock_kinds),
            table_of("lmi_kinds", lmi_kinds),
            table_of("parity_kinds", parity_kinds),
            table_of("encoding_kinds", encoding_kinds),
            table_of("protocol_kinds", protocol_kinds),
            table_of("pvc_operations", pvc_operations),
            table_of("operstate_kinds", operstate_kinds)};
}

template <class Row>
std::set<std::string> table_words(const Row* rows) {
    std::set<std::string> words;
    for (; rows->word != nullptr; ++rows) {
        words.insert(rows->word);
    }
    return words;
}
