// Makes the nothrow form of operator new fail on request, to reach the
// module's handling of an allocation that fails. The module picks up this
// replacement because the test executable exports it.
#pragma once

namespace harnox {
namespace test {

// While an object of this class lives, every nothrow single-object new in
// the process returns null.
class FailNothrowNew {
public:
    FailNothrowNew();
    ~FailNothrowNew();
    FailNothrowNew(const FailNothrowNew&) = delete;
    FailNothrowNew& operator=(const FailNothrowNew&) = delete;
};

// How many allocations failed on request since the start.
int FailedNothrowNews();

}  // namespace test
}  // namespace harnox
