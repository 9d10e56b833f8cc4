/*
 * Table that activityTabTitle searches by key for a tab's label.
 */
#include "app/state.h"

namespace quorvan::app {

const ActivityTab activityTabs[4] = {
    {"1", "topics", "主题"},
    {"2", "replies", "回帖"},
    {"3", "favorites", "收藏"},
    {"4", "notifications", "通知"},
};

}  // namespace quorvan::app
