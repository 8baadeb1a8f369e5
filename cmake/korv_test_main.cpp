// The main of every test executable (korv_add_test). A run in which every selected test skipped
// (GTEST_SKIP) exits with 77, which ctest reports as skipped; any failure exits with 1.
#include <gtest/gtest.h>

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
    if (rc == 0 && run.test_to_run_count() > 0 && run.skipped_test_count() == run.test_to_run_count())
        return 77;
    return rc;
}
