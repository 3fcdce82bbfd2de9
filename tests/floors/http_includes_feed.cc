// Built as a file of http/, the client: the feed readers are above it, so
// this include must not be found.
#include "feed/feed_item.h"
