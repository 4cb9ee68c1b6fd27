// The printer sandbox of every test program that links the printers. It is linked as an
// object, so the environment registers itself although nothing refers to it.
#include "uEscPosPrinterInternal.h"
#include "uTestSupport.h"

#include <memory>

namespace {

// Tests run as root: a print through the default settings ("COM1") must never reach the
// machine's real serial console. Every such program starts with an empty device tree;
// printer tests that need devices point the root at their own fixture.
class TPrinterSandbox : public ::testing::Environment {
public:
    void SetUp() override
    {
        FRoot = std::make_unique<TTempDir>();
        SetPrinterDeviceRoot(FRoot->Path());
    }
    void TearDown() override
    {
        SetPrinterDeviceRoot("");
        FRoot.reset();
    }

private:
    std::unique_ptr<TTempDir> FRoot;
};

[[maybe_unused]] ::testing::Environment *const GPrinterSandbox =
    ::testing::AddGlobalTestEnvironment(new TPrinterSandbox);

} // namespace
