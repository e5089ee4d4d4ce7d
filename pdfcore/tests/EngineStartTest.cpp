// The engine's start and stop around the detector registry, and the
// semaphore that guards its shared state.
#include "PDFFailure.h"

#include "pdfcore/PDFCoreLibrary.h"
#include "pdfcore/PDFDictionaryTypeDetector.h"
#include "pdfcore/PDFLinearizationParameterDictionary.h"
#include "pdfcore/Semaphore.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>

using namespace QelPDFCoreLib;
using namespace QelPDFCoreLib::test;

TEST(EngineStartTest, StartGivesAnEmptyRegistryAndStopRemovesItWithItsDetectors)
{
    // From a stopped engine, whatever the tests before this one started.
    PDFCoreFinalize();
    ASSERT_TRUE(PDFCoreInitialize());
    EXPECT_EQ(AbstractPDFDictionaryTypeDetector::DetectorCount(), 0u);
    EXPECT_FALSE(FailureOf([] { AbstractPDFDictionaryTypeDetector::GetChilds(); }).thrown);

    PDFDictionaryTypeDetector<PDFLinearizationParameterDictionary>::IsOfType(PDFDictEntries(), nullptr);
    EXPECT_EQ(AbstractPDFDictionaryTypeDetector::DetectorCount(), 1u);

    EXPECT_TRUE(PDFCoreFinalize());
    EXPECT_EQ(AbstractPDFDictionaryTypeDetector::DetectorCount(), 0u);
    EXPECT_EQ(FailureOf([] { AbstractPDFDictionaryTypeDetector::GetChilds(); }).code, 54);
    // A stop without a start, or a second one, does nothing.
    EXPECT_TRUE(PDFCoreFinalize());

    // A new start after a stop works like the first.
    ASSERT_TRUE(PDFCoreInitialize());
    EXPECT_EQ(AbstractPDFDictionaryTypeDetector::DetectorCount(), 0u);
    EXPECT_TRUE(PDFCoreFinalize());
}

TEST(SemaphoreTest, CountsBetweenZeroAndItsMaximum)
{
    Semaphore semaphore;
    EXPECT_EQ(semaphore.GetCount(), 1);
    semaphore.Wait();
    EXPECT_EQ(semaphore.GetCount(), 0);

    Semaphore full(Semaphore::kMaximumCount);
    EXPECT_FALSE(full.Release());
    EXPECT_EQ(full.GetCount(), Semaphore::kMaximumCount);
    full.Wait();
    EXPECT_TRUE(full.Release());

    EXPECT_EQ(Semaphore(1000).GetCount(), Semaphore::kMaximumCount);
    EXPECT_EQ(Semaphore(-3).GetCount(), 0);
}

TEST(SemaphoreTest, WaiterContinuesWhenAnotherThreadReleases)
{
    Semaphore semaphore(0);
    std::future<void> waiter = std::async(std::launch::async, [&] { semaphore.Wait(); });
    EXPECT_EQ(waiter.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    EXPECT_TRUE(semaphore.Release());
    ASSERT_EQ(waiter.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(semaphore.GetCount(), 0);
}
