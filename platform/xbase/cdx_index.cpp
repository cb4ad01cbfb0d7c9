#include "platform/xbase/cdx_index.h"
