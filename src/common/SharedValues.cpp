#include "SharedValues.h"

SharedValues& Shared()
{
    static SharedValues values;
    return values;
}

void ResetShared()
{
    Shared() = SharedValues{};
}
