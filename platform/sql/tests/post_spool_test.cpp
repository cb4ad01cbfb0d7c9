// A post kept as its bytes: past its memory in a scratch file, read back a
// change at a time, written and read as a post request (a post's record).

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <string>
#include <vector>

#include "platform/sql/errors.h"
#include "platform/sql/post_spool.h"
#include "platform/sql/tests/temp_folder.h"
#include "platform/sql/wire.h"

namespace sql {
namespace {

bool sameChange(const Change& a, const Change& b) {
    return a.kind == b.kind && a.fields == b.fields && a.values == b.values && a.key == b.key;
}

// Tables of updates and inserts, one of them with a change larger than a read block.
std::vector<TablePost> samplePosts() {
    std::vector<TablePost> posts;
    for (int t = 0; t < 3; ++t) {
        TablePost p{"T" + std::to_string(t), {"ID"}, {}};
        for (int i = 0; i < 5000; ++i)
            p.changes.push_back({Change::Kind::Update,
                                 {"V", "N"},
                                 {Value("value " + std::to_string(i)), Value(int64_t{i} * 7)},
                                 {Value(int64_t{i + 1})}});
        posts.push_back(std::move(p));
    }
    posts[1].changes.push_back({Change::Kind::Insert, {"MEMO"}, {Value(std::string(3 << 20, 'm'))}, {}});
    posts[2].changes.push_back({Change::Kind::Delete, {}, {}, {Value("key")}});
    return posts;
}

void expectHolds(const PostSpool& spool, const std::vector<TablePost>& posts) {
    ASSERT_EQ(spool.tables().size(), posts.size());
    for (size_t t = 0; t < posts.size(); ++t) {
        EXPECT_EQ(spool.tables()[t].name, posts[t].table);
        EXPECT_EQ(spool.tables()[t].keyFields, posts[t].keyFields);
        size_t i = 0;
        bool same = true;
        spool.forEachChange(t, [&](const Change& c) { same = same && i < posts[t].changes.size() && sameChange(c, posts[t].changes[i++]); });
        EXPECT_TRUE(same && i == posts[t].changes.size()) << "table " << t << " differs at change " << i;
    }
}

TEST(PostSpool, ChangesPastItsMemoryComeBackAsAddedAndAsARequest) {
    auto posts = samplePosts();
    PostSpool spool(4096);
    for (const auto& p : posts) {
        spool.beginTable(p.table, p.keyFields);
        for (const auto& c : p.changes) spool.add(c);
    }
    // A table given up leaves the others as they were, also once more is added.
    spool.beginTable("GIVENUP", {"ID"});
    for (int i = 0; i < 100; ++i) spool.add(posts[0].changes[0]);
    spool.dropTable();
    spool.beginTable("LAST", {"ID"});
    spool.add(posts[0].changes[1]);
    posts.push_back({"LAST", {"ID"}, {posts[0].changes[1]}});
    expectHolds(spool, posts);

    // As a request: what decodeRequest reads, in the order asked.
    QueryRequest head;
    head.database = "HOTEL";
    std::string bytes;
    spool.writeRequest(head, {3, 0, 1, 2}, [&](std::string_view piece) { bytes.append(piece); });
    const QueryRequest decoded = decodeRequest(bytes);
    EXPECT_EQ(decoded.database, "HOTEL");
    ASSERT_EQ(decoded.posts.size(), 4u);
    EXPECT_EQ(decoded.posts[0].table, "LAST");
    EXPECT_EQ(decoded.posts[2].changes.size(), posts[1].changes.size());
    EXPECT_TRUE(sameChange(decoded.posts[2].changes.back(), posts[1].changes.back()));

    // Written to a file and read where it lies, as a finisher reads a record;
    // so is a record in the form an earlier build wrote (encodeRequest).
    testing::TempFolder dir;
    QueryRequest whole;
    whole.kind = QueryRequest::Kind::Post;
    whole.posts = posts;
    for (const std::string& record : {bytes, encodeRequest(whole)}) {
        std::ofstream(dir / "record", std::ios::binary | std::ios::trunc) << record;
        const int fd = ::open((dir / "record").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        const PostSpool read = PostSpool::readRequest(fd);
        ::close(fd);
        if (record == bytes) {
            expectHolds(read, {posts[3], posts[0], posts[1], posts[2]});
        } else {
            expectHolds(read, posts);
        }
    }
}

TEST(PostSpool, ARecordThatIsNotWholeIsRefused) {
    testing::TempFolder dir;
    QueryRequest whole;
    whole.kind = QueryRequest::Kind::Post;
    whole.posts = samplePosts();
    const std::string bytes = encodeRequest(whole);
    for (const size_t length : {size_t{0}, size_t{5}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(length);
        std::ofstream(dir / "record", std::ios::binary | std::ios::trunc) << bytes.substr(0, length);
        const int fd = ::open((dir / "record").c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(fd, 0);
        EXPECT_THROW(PostSpool::readRequest(fd), SqlError);
        ::close(fd);
    }
}

// A scratch file that cannot grow (here, past a file size limit) is said in
// words, naming the folder, and the spool keeps what it took before.
TEST(PostSpool, AScratchFileThatCannotGrowIsSaidInWords) {
    struct Limit {
        rlimit was{};
        Limit() {
            ::getrlimit(RLIMIT_FSIZE, &was);
            std::signal(SIGXFSZ, SIG_IGN);
            rlimit small = was;
            small.rlim_cur = 1 << 20;
            ::setrlimit(RLIMIT_FSIZE, &small);
        }
        ~Limit() {
            ::setrlimit(RLIMIT_FSIZE, &was);
            std::signal(SIGXFSZ, SIG_DFL);
        }
    };
    PostSpool spool(4096);
    spool.beginTable("T", {"ID"});
    const Change change{Change::Kind::Update, {"V"}, {Value(std::string(1000, 'v'))}, {Value(int64_t{1})}};
    uint64_t added = 0;
    try {
        const Limit limit;
        for (int i = 0; i < 4000; ++i, ++added) spool.add(change);
        ADD_FAILURE() << "no error";
    } catch (const SqlError& e) {
        const std::string said = e.what();
        EXPECT_NE(said.find("cannot grow (File too large)"), std::string::npos) << said;
        EXPECT_NE(said.find("Nothing was changed"), std::string::npos) << said;
    }
    EXPECT_GT(added, 500u);
    uint64_t read = 0;
    spool.forEachChange(0, [&](const Change& c) { read += sameChange(c, change) ? 1 : 0; });
    EXPECT_EQ(read, added);
}

}  // namespace
}  // namespace sql
