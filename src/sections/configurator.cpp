#include "sections/configurator.h"

namespace Vorda {

vrcConfiguratorBase::vrcConfiguratorBase(const char* appFolderName, const char* localDataFolder)
    : m_appFolderName(appFolderName), m_localDataFolder(localDataFolder) {}

// A merge still running would go on writing through this object.
vrcConfiguratorBase::~vrcConfiguratorBase() { StopMerge(); }

}  // namespace Vorda
