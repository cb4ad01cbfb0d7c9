#include "platform/xbase/expression.h"
