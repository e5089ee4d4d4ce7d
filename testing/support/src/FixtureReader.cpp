// Part of every GoogleTest program whose tests need shared fixtures (see
// qel_add_gtest): before the first test, fixture-once.sh --reader checks that
// each of them is current; while one is not, the program gives the reason
// the check gives and ends with the skip code 77 before any test runs.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include <sstream>
#include <string>
#include <vector>

#include "testsupport/Spawn.h"

namespace {

class FixtureReader : public ::testing::Environment {
public:
    void SetUp() override
    {
        std::vector<std::string> args{"sh", QEL_FIXTURE_ONCE, "--reader", QEL_FIXTURE_CHECKS};
        const std::string names = QEL_REQUIRED_FIXTURES;
        std::istringstream list(names);
        for (std::string name; std::getline(list, name, ',');)
            args.push_back(name);
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        TestSupport::SpawnActions actions;
        actions.Dup(out[1], 1).Close(out[0]).Close(out[1]);
        pid_t pid = TestSupport::Spawn(args, actions);
        close(out[1]);
        std::string reason;
        char buffer[512];
        for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
            reason.append(buffer, static_cast<size_t>(n));
        close(out[0]);
        int status = TestSupport::WaitExitStatus(pid);
        if (status == 77) {
            std::fputs(reason.c_str(), stdout);
            std::fflush(stdout);
            std::exit(77);
        }
        ASSERT_EQ(status, 0) << "the check of the fixtures " << names << " failed: " << reason;
    }
};

const ::testing::Environment* const g_fixtureReader = ::testing::AddGlobalTestEnvironment(new FixtureReader);

} // namespace
