#include "sections/configurator.h"

namespace Vorda {

vrcConfiguratorBase::vrcConfiguratorBase(const char* appFolderName, const char* localDataFolder)
    : m_appFolderName(appFolderName), m_localDataFolder(localDataFolder) {}

}  // namespace Vorda
