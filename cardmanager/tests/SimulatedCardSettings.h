// The settings of the pcscd tests' simulated card: the secure-messaging
// keys and the terminal serial number the test harness drew, as the
// [Core] section of Tarnel.ini.
#pragma once

#include <cstdlib>
#include <string>

inline std::string CardSimEnv(const char* name)
{
    const char* value = std::getenv(name);
    return value ? value : "";
}

inline std::string SimulatedCardCoreSettings()
{
    return "[Core]\nConnectTimeout=10000\nEsign35StaticMacKey=" + CardSimEnv("CARDSIM_ESIGN_MAC_KEY") +
           "\nEsign35StaticEncKey=" + CardSimEnv("CARDSIM_ESIGN_ENC_KEY") +
           "\nStarcos37StaticMacKey=" + CardSimEnv("CARDSIM_37_MAC_KEY") +
           "\nStarcos37StaticEncKey=" + CardSimEnv("CARDSIM_37_ENC_KEY") +
           "\nTerminalSerialNumber=" + CardSimEnv("CARDSIM_SN_IFD") + "\n";
}
