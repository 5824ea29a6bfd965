#include "Links/LinkOrigin.h"

#include <QHash>

#include <gtest/gtest.h>

namespace {

// A process table written out by hand: each process with its parent and executable name.
class FakeTable final : public ProcessTable {
public:
    void add(qint32 pid, qint32 parent, const QString& name = "app") { processes_.insert(pid, {parent, name}); }
    // A chain of count processes under top, the last one named leaf; its identifier.
    qint32 chain(qint32 top, int count, const QString& leaf, qint32 first) {
        qint32 parent = top;
        for (int i = 0; i < count; ++i) {
            add(first + i, parent, i + 1 == count ? leaf : "step");
            parent = first + i;
        }
        return parent;
    }
    qint32 parent(qint32 pid) const override { return processes_.value(pid).first; }
    std::optional<QString> name(qint32 pid) const override {
        if (!processes_.contains(pid))
            return std::nullopt;
        return processes_.value(pid).second;
    }
    QList<qint32> processes() const override { return processes_.keys(); }

private:
    QHash<qint32, std::pair<qint32, QString>> processes_;
};

const QSet<QString> shells = {"zsh", "bash"};

}

TEST(LinkOrigin, Lineage) {
    FakeTable table;
    table.add(1, 0, "init");
    table.add(100, 1);
    const qint32 deep = table.chain(100, 20, "leaf", 200);
    const LinkOrigin::World world{table, shells};
    EXPECT_EQ(lineage(0, world), QList<qint32>());
    EXPECT_EQ(lineage(1, world), QList<qint32>());
    EXPECT_EQ(lineage(100, world), QList<qint32>{100});
    const auto chain = lineage(deep, world);
    ASSERT_EQ(chain.size(), 12);
    EXPECT_EQ(chain.front(), deep);
    EXPECT_EQ(chain.back(), deep - 11);
    EXPECT_EQ(lineage(999, world), QList<qint32>{999});   // gone: its parent reads as 0
}

TEST(LinkOrigin, ShellAncestryAndHostedShells) {
    FakeTable table;
    table.add(1, 0, "init");
    table.add(10, 1, "zsh");        // a login shell
    table.add(20, 1, "Terminal");   // its shell is a grandchild
    table.add(21, 20, "login");
    table.add(22, 21, "bash");
    table.add(30, 1, "Editor");   // its only shell is 7 levels below
    table.chain(30, 7, "zsh", 300);
    table.add(40, 1, "Mail");
    table.add(50, 1, "bash ");   // a name with a trailing space is no shell
    const qint32 eleventh = table.chain(10, 11, "tool", 1100);
    const qint32 twelfth = table.chain(10, 12, "tool", 1200);
    const LinkOrigin::World world{table, shells};

    const struct {
        const char* name;
        qint32 pid;
        bool started;
        bool hosts;
    } cases[] = {
        {"a shell itself", 10, true, false},
        {"shell as 11th ancestor", eleventh, true, false},
        {"shell as 12th ancestor", twelfth, false, false},
        {"terminal with a grandchild shell", 20, false, true},
        {"editor with a shell 7 below", 30, false, false},
        {"plain app", 40, false, false},
        {"name with a space", 50, false, false},
        {"pid 1", 1, false, false},
        {"pid 0", 0, false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(startedFromShell(c.pid, world), c.started) << c.name;
        EXPECT_EQ(hostsShell(c.pid, world), c.hosts) << c.name;
    }

    EXPECT_TRUE(linkFromCommandLine(eleventh, std::nullopt, world));
    EXPECT_TRUE(linkFromCommandLine(40, 20, world));   // sender no shell child, terminal in front
    EXPECT_FALSE(linkFromCommandLine(40, 30, world));
    EXPECT_FALSE(linkFromCommandLine(std::nullopt, std::nullopt, world));
    EXPECT_FALSE(linkFromCommandLine(1, 1, world));
}
