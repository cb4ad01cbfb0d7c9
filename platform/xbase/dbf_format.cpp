#include "platform/xbase/dbf_format.h"
