// The main of every test executable (korv_add_test). A run in which every selected test skipped
// (GTEST_SKIP) exits with 77, which ctest reports as skipped; any failure exits with 1.
#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv)
{
    // A death test's child is a fresh run of the executable, not a fork that lacks the parent's
    // other threads (a worker, a fingerprint still to be joined); GTEST_DEATH_TEST_STYLE,
    // --gtest_death_test_style and a test's own choice still choose.
    if (!std::getenv("GTEST_DEATH_TEST_STYLE"))
        GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (rc == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return 77;
    return rc;
}
