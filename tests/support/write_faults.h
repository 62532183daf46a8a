// Writes that fail, for the length of a test: the program's one write path made to fail at a
// chosen step, or a real folder that refuses new files.
#pragma once

#include "core/io/file_writer.h"
#include "support/test_support.h"

#include <QString>

#include <utility>

namespace testing_support {

class FaultGuard {
public:
    explicit FaultGuard(WriteFault fault) { set_write_fault_for_testing(std::move(fault)); }
    ~FaultGuard() { set_write_fault_for_testing({}); }
    FaultGuard(const FaultGuard&) = delete;
    FaultGuard& operator=(const FaultGuard&) = delete;
};

// A folder marked immutable (chattr +i): no file can be created in it, not even by root, while
// the files already there can still be changed. Unmarked again at the end of the test; marked()
// is false where the file system or the user cannot do this.
class ImmutableFolder {
public:
    explicit ImmutableFolder(const QString& folder) : folder_(folder)
    {
        marked_ = run_process("chattr", {"+i", folder_}).exit_code == 0;
    }
    ~ImmutableFolder()
    {
        if (marked_)
            run_process("chattr", {"-i", folder_});
    }
    ImmutableFolder(const ImmutableFolder&) = delete;
    ImmutableFolder& operator=(const ImmutableFolder&) = delete;
    bool marked() const { return marked_; }

private:
    QString folder_;
    bool marked_ = false;
};

} // namespace testing_support
