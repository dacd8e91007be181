/*
 * Installs the texture preparer as the archive's stored-member hook when constructed.
 */
#include "shell/ImagePreDecoder.h"

#include "assets/PackFS.h"
#include "platform/gfx/PreparedTextures.h"

ImagePreDecoder::ImagePreDecoder() { PackFS::setStoredMemberHook(preparedTextures::prepare); }
