/* C helpers over OpenSSL for certificates and names: the name items of
 * common/QelX509NameItems.h (lists freed with QEL_X509Name_FreeItems) and the
 * DER and PEM conversions of common/QelX509Ext.h (buffers freed with free). */
#pragma once

#include "common/QelX509Ext.h"
#include "common/QelX509NameItems.h"
