#pragma once
// The command line every benchmark takes: named options with a value (or
// flags), and one folder without a name. A wrong line ends the program with a
// message and exit code 2.
//
//   bench::Arguments args("calls_bench");
//   args.option("--hotels", hotels).option("--forms", forms).flag("--separate", separate).folder(folder);
//   args.parse(argc, argv);
//   args.requireOneOf("--forms", forms, {"sql", "xbase"});

#include <filesystem>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

namespace bench {

class Arguments {
public:
    explicit Arguments(std::string program) : program_(std::move(program)) {}

    Arguments& option(const std::string& name, int& value);
    Arguments& option(const std::string& name, std::string& value);
    Arguments& option(const std::string& name, std::filesystem::path& value);
    Arguments& flag(const std::string& name, bool& value);
    Arguments& folder(std::filesystem::path& value);
    void parse(int argc, char** argv) const;

    void requireOneOf(const std::string& name, const std::string& value, std::initializer_list<const char*> allowed) const;
    [[noreturn]] void fail(const std::string& message) const;

private:
    struct Named {
        std::string name;
        bool takesValue;
        std::function<void(const std::string&)> set;
    };
    std::string program_;
    std::vector<Named> named_;
    std::filesystem::path* folder_ = nullptr;
};

}  // namespace bench
