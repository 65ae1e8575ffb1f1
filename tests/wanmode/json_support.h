// What the tests of wanmode's options and of --all share: its JSON read back with the strict
// reader, command lines for the shell, and a network namespace of
// their own in which to make links with any name.
#pragma once

#include <gtest/gtest.h>

#include <linux/if.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "expected.h"
#include "json_reader.h"
#include "run_program.h"

// A file of the test's own, removed when it goes out of scope.
class ScratchFile {
  public:
    explicit ScratchFile(const std::string& contents) {
        char name[] = "/tmp/wanmode-test-XXXXXX";
        const int fd = mkstemp(name);
        path_ = name;
        if (fd >= 0) {
            std::ofstream(path_, std::ios::binary) << contents;
            close(fd);
        }
    }
    ~ScratchFile() { unlink(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    const std::string& path() const { return path_; }

  private:
    std::string path_;
};

// The fake kernel's answer of `kind` and the record bytes `record` (hex) to a query.
inline std::string reply(uint32_t kind, const std::string& record = "") {
    return "reply=" + std::to_string(kind) + ":" + record;
}
// The record of a PVC: its DLCI and the name of its master device, in a field of 16 bytes.
inline std::string pvc_record(uint32_t dlci, const std::string& master) {
    std::string record = u32(dlci);
    for (unsigned char c : master) {
        record += hex_of(c, 1);
    }
    return record + zeros(IFNAMSIZ - static_cast<int>(master.size()));
}

// Arguments joined by blanks, to tell the cases of a table apart.
inline std::string joined(const std::vector<std::string>& args) {
    std::string text;
    for (const std::string& arg : args) {
        text += (text.empty() ? "" : " ") + arg;
    }
    return text;
}

// wanmode and its arguments as words of a shell command line.
inline std::string wanmode_words(const std::vector<std::string>& args) {
    std::string words = program_command("wanmode");
    for (const std::string& arg : args) {
        words += " " + shell_word(arg);
    }
    return words;
}

// The shell command line of a wanmode run: under the fake kernel with `replies` and its log
// in `log` unless `real`.
inline std::string wanmode_line(const std::vector<std::string>& args, const std::string& replies,
                                bool real = false, const std::string& log = "/dev/null") {
    const std::string fake = "LD_PRELOAD=" FAKE_KERNEL_LIBRARY " FAKE_KERNEL_LOG=" + log +
                             " FAKE_KERNEL_REPLIES=" + shell_word(replies) + " ";
    return (real ? "" : fake) + "exec " + wanmode_words(args);
}

// Whether an object in `value` has a member name twice.
inline bool has_key_twice(const JsonValue& value) {
    for (size_t i = 0; i < value.keys.size(); ++i) {
        for (size_t j = 0; j < i; ++j) {
            if (utf8_of(value.keys[i]) == utf8_of(value.keys[j])) {
                return true;
            }
        }
    }
    for (const JsonValue& item : value.items) {
        if (has_key_twice(item)) {
            return true;
        }
    }
    return false;
}

// Reads `text` strictly as JSON (json_reader.h), with no key twice in an object, and returns
// the value in its one canonical form, or "error: " and why it could not be read.
inline std::string from_json(const std::string& text) {
    JsonValue value;
    std::string why;
    if (!read_json(text, value, why)) {
        return "error: " + why;
    }
    return has_key_twice(value) ? "error: a key twice" : canonical_json(value);
}

// Every member name of every object in `value`, nested ones too.
inline void collect_keys(const JsonValue& value, std::set<std::string>& keys) {
    for (const JsonValue& key : value.keys) {
        keys.insert(utf8_of(key));
    }
    for (const JsonValue& item : value.items) {
        collect_keys(item, keys);
    }
}

// The member names that a test's expected texts speak of, each text read as JSON.
inline std::set<std::string> keys_spoken_of(const std::vector<std::string>& expected) {
    std::set<std::string> keys;
    for (const std::string& text : expected) {
        JsonValue value;
        std::string why;
        EXPECT_TRUE(read_json(text, value, why)) << why << ": " << text;
        collect_keys(value, keys);
    }
    return keys;
}

inline JsonValue keep_members(const JsonValue& value, const std::set<std::string>& keys) {
    JsonValue kept = value;
    kept.keys.clear();
    kept.items.clear();
    for (size_t i = 0; i < value.items.size(); ++i) {
        if (value.kind == JsonValue::Kind::object && keys.count(utf8_of(value.keys[i])) == 0) {
            continue;
        }
        if (value.kind == JsonValue::Kind::object) {
            kept.keys.push_back(value.keys[i]);
        }
        kept.items.push_back(keep_members(value.items[i], keys));
    }
    return kept;
}

// As from_json(), with each object kept to the members named in `keys`: those a test's
// cases speak of. A key that any case names is compared in every case, its absence too;
// a member that no case names, such as one a new field adds, is left to the manual's list
// of members (tests/docs/manual_test.cpp), which pins what a user reads.
inline std::string members_of(const std::string& text, const std::set<std::string>& keys) {
    JsonValue value;
    std::string why;
    if (!read_json(text, value, why)) {
        return "error: " + why;
    }
    return has_key_twice(value) ? "error: a key twice" : canonical_json(keep_members(value, keys));
}

// The form that -j without -p must give of `text`: one line without blanks.
inline std::string compact_form(const std::string& text) {
    JsonValue value;
    std::string why;
    return read_json(text, value, why) ? write_json(value, false) + "\n" : "error: " + why;
}

// The form -p must give of `text`: indented by 4 spaces, one member or element to a line.
inline std::string pretty_form(const std::string& text) {
    JsonValue value;
    std::string why;
    return read_json(text, value, why) ? write_json(value, true) + "\n" : "error: " + why;
}

// The "ifname" members of the objects of the array `text`, as a canonical array.
inline std::string ifnames_of(const std::string& text) {
    JsonValue value;
    std::string why;
    if (!read_json(text, value, why)) {
        return "error: " + why;
    }
    JsonValue names;
    names.kind = JsonValue::Kind::array;
    for (const JsonValue& object : value.items) {
        for (size_t i = 0; i < object.keys.size(); ++i) {
            if (object.keys[i].token == "\"ifname\"") {
                names.items.push_back(object.items[i]);
            }
        }
    }
    return canonical_json(names);
}

// A member of a JSON object, or a null value when it has none.
inline JsonValue member(const JsonValue& object, const std::string& key) {
    for (size_t i = 0; i < object.keys.size(); ++i) {
        if (object.keys[i].token == "\"" + key + "\"") {
            return object.items[i];
        }
    }
    return {};
}

// One layer of a report's object, as one canonical object without "ifname": the physical
// members, or the protocol's from "protocol" on.
inline std::string layer_members(const JsonValue& object, bool protocol_layer) {
    JsonValue layer;
    layer.kind = JsonValue::Kind::object;
    bool in_protocol = false;
    for (size_t i = 0; i < object.keys.size(); ++i) {
        const std::string& key = object.keys[i].token;
        in_protocol = in_protocol || key == "\"protocol\"";
        if (key != "\"ifname\"" && in_protocol == protocol_layer) {
            layer.keys.push_back(object.keys[i]);
            layer.items.push_back(object.items[i]);
        }
    }
    return canonical_json(layer);
}

// A network namespace of the test's own, held by a sleeping process, for as long as the
// test runs: links are made in it, and wanmode runs in it, with nsenter. Skips the test
// when no namespace can be made.
class Namespace : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string why = emulated_because("an answer of the real kernel");
            !why.empty()) {
            GTEST_SKIP() << why;
        }
        RunResult holder = run_shell("unshare -n sleep 300 </dev/null >/dev/null 2>&1 & echo $!");
        holder_ = atoi(holder.out.c_str());
        if (holder_ <= 0) {
            GTEST_SKIP() << "cannot start unshare: " << holder.err;
        }
        // Until unshare has made the namespace, the process is still in this one.
        const std::string own = namespace_of("self");
        for (int tries = 0; tries < 500; ++tries) {
            const std::string held = namespace_of(std::to_string(holder_));
            if (held.empty()) {
                break; // unshare failed and exited
            }
            if (held != own) {
                return;
            }
            usleep(10000);
        }
        GTEST_SKIP() << "cannot make a network namespace (unshare -n)";
    }
    void TearDown() override {
        if (holder_ > 0) {
            kill(holder_, SIGKILL);
        }
    }

    // Runs `script` with /bin/sh in the namespace.
    RunResult run(const std::string& script) {
        ScratchFile file(script);
        return run_shell("nsenter -t " + std::to_string(holder_) + " -n /bin/sh " + file.path());
    }
    // Runs `script` and fails the test when it does not succeed.
    void setup(const std::string& script) {
        RunResult r = run(script);
        ASSERT_EQ(r.status, 0) << script << "\n" << r.err;
    }
    // Adds `count` veth pairs, FIRSTi with its peer PEERi for i from 0, in one ip batch.
    void add_veth_pairs(int count, const std::string& first, const std::string& peer,
                        const std::string& then = "true") {
        setup("i=0; while [ $i -lt " + std::to_string(count) + " ]; do echo \"link add " + first +
              "$i type veth peer name " + peer + "$i\"; i=$((i + 1)); done | ip -batch - && " +
              then);
    }

    // The names of the namespace's links in the order of their index, as the kernel holds
    // them (bytes), and as a JSON parser must read them back from wanmode's output: valid
    // UTF-8 as its characters, any other byte as the character of its value.
    struct Links {
        std::vector<std::string> names;
        std::string as_json; // a JSON array of strings, in the canonical form
    };
    Links links() {
        RunResult r = run(R"(python3 -c '
import json, os, socket
names = [name for _, name in sorted(socket.if_nameindex())]
print(json.dumps(["".join(chr(ord(c) - 0xdc00) if 0xdc80 <= ord(c) <= 0xdcff else c
                          for c in name) for name in names]))
for name in names:
    print(os.fsencode(name).hex())
')");
        Links links;
        std::vector<std::string> lines;
        for (size_t start = 0, end; (end = r.out.find('\n', start)) != std::string::npos;
             start = end + 1) {
            lines.push_back(r.out.substr(start, end - start));
        }
        EXPECT_FALSE(lines.empty()) << "cannot list the links: " << r.err;
        if (lines.empty()) {
            return links;
        }
        links.as_json = lines[0];
        for (size_t i = 1; i < lines.size(); ++i) {
            std::string name;
            for (size_t j = 0; j + 1 < lines[i].size(); j += 2) {
                name += static_cast<char>(std::stoi(lines[i].substr(j, 2), nullptr, 16));
            }
            links.names.push_back(name);
        }
        return links;
    }

    // The process that holds the namespace, for nsenter -t.
    pid_t holder() const { return holder_; }

  private:
    static std::string namespace_of(const std::string& process) {
        char target[128];
        const std::string link = "/proc/" + process + "/ns/net";
        const ssize_t length = readlink(link.c_str(), target, sizeof target);
        return length > 0 ? std::string(target, static_cast<size_t>(length)) : "";
    }

    pid_t holder_ = 0;
};
