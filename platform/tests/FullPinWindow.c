/* A card PIN window module that fills the whole buffer it is given with
 * PIN digits and no NUL, and answers that a PIN was given. */
#include <stddef.h>
#include <string.h>

__attribute__((visibility("default"))) int QelCardPinDialog_AskPin(const char* keyName, char* pin, size_t pinSize)
{
    (void)keyName;
    memset(pin, '7', pinSize);
    return 1;
}
