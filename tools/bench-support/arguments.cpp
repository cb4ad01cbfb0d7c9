/*
 * Parses a benchmark's command line into variables the caller registered. Each option or flag
 * stores a setter bound to the caller's variable, and parse walks argv and calls the matching
 * setter. Every error goes through fail, which prints and exits with code 2. The registered
 * variables must outlive parse.
 */
#include "tools/bench-support/arguments.h"

#include <cstdlib>
#include <iostream>

namespace bench {

Arguments& Arguments::option(const std::string& name, int& value) {
    named_.push_back({name, true, [this, name, &value](const std::string& text) {
                          char* end = nullptr;
                          // Base 10. An empty text, or any character left after the number, is
                          // refused, so "12x" fails.
                          const long v = std::strtol(text.c_str(), &end, 10);
                          if (text.empty() || *end != '\0') fail(name + " takes a whole number");
                          value = static_cast<int>(v);
                      }});
    return *this;
}

Arguments& Arguments::option(const std::string& name, std::string& value) {
    named_.push_back({name, true, [&value](const std::string& text) { value = text; }});
    return *this;
}

Arguments& Arguments::option(const std::string& name, std::filesystem::path& value) {
    named_.push_back({name, true, [&value](const std::string& text) { value = text; }});
    return *this;
}

Arguments& Arguments::flag(const std::string& name, bool& value) {
    named_.push_back({name, false, [&value](const std::string&) { value = true; }});
    return *this;
}

Arguments& Arguments::folder(std::filesystem::path& value) {
    folder_ = &value;
    return *this;
}

void Arguments::parse(int argc, char** argv) const {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // Anything not starting with "--" is the folder, and a later one replaces an earlier one.
        if (a.rfind("--", 0) != 0) {
            if (!folder_) fail("unexpected argument " + a);
            *folder_ = a;
            continue;
        }
        const Named* found = nullptr;
        // The loop does not stop at a match, so of two options with the same name the later one is
        // used.
        for (const Named& n : named_)
            if (n.name == a) found = &n;
        if (!found) fail("unknown option " + a);
        if (!found->takesValue) {
            found->set({});
            continue;
        }
        if (i + 1 >= argc) fail(a + " needs a value");
        // The next word is taken as the value even if it starts with "--".
        found->set(argv[++i]);
    }
}

void Arguments::requireOneOf(const std::string& name, const std::string& value,
                             std::initializer_list<const char*> allowed) const {
    std::string list;
    for (const char* a : allowed) {
        if (value == a) return;
        // The allowed values are joined by " or ", for example "sql or xbase".
        list += (list.empty() ? "" : " or ") + std::string(a);
    }
    fail(name + " takes " + list);
}

void Arguments::fail(const std::string& message) const {
    std::cerr << program_ << ": " << message << "\n";
    std::exit(2);
}

}  // namespace bench
