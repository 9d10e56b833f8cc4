/*
 * Passes once these headers compile together; the test body checks nothing itself.
 */
#include <gtest/gtest.h>

#include "app/state.h"
#include "client/client.h"
#include "parse/dom.h"
#include "parse/readers.h"
#include "app/layout.h"
#include "app/term.h"
#include "client/records_json.h"

TEST(Headers, Compile) { SUCCEED(); }
