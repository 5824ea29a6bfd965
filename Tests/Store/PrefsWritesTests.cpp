#include "Store/PrefsFixture.h"

#include "Platform/MainQueue.h"
#include "Store/PrefsKeys.h"
#include "Store/PrefsWrites.h"

// In batches, the members' keys wait for the gap and are then written together, whatever number
// of changes came meanwhile; a flush, and the end of the preferences, write what waits.
TEST_F(PrefsTest, InBatchesKeysAreWrittenAfterTheGapAndNothingIsLeftAtTheEnd) {
    MainQueue::ManualQueue queue;
    const auto d = defaults();
    {
        Prefs p(d);
        p.writeInBatches();
        p.setRules({{"a.example", "k|1"}});
        p.setReuseTabs(true);
        p.setReuseTabs(false);
        EXPECT_EQ(queue.pending(), 1);   // one batch for every change
        EXPECT_FALSE(d->value(PrefsKeys::rules));
        EXPECT_FALSE(p.reuseTabs());

        queue.advance(PrefsWrites::gap);
        p.flushWrites();   // after the batch the pool took
        EXPECT_EQ(d->value(PrefsKeys::rules), QVariant(QVariantMap{{"a.example", "k|1"}}));
        EXPECT_EQ(d->value(PrefsKeys::reuseTabs), QVariant(false));

        p.setHiddenProfiles({"x|1"});
        EXPECT_FALSE(d->value(PrefsKeys::hiddenProfiles));
    }
    // Changed before the gap was over, and written as the preferences went.
    EXPECT_EQ(d->value(PrefsKeys::hiddenProfiles), QVariant(QVariantList{QStringLiteral("x|1")}));
    EXPECT_EQ(queue.pending(), 1);
    queue.advance(PrefsWrites::gap);   // the batch's turn finds nothing left, and no one to write for
}
