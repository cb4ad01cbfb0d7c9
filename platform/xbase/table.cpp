#include "platform/xbase/table.h"
