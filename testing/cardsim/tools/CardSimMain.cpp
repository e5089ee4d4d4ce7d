// cardsim: loads a card image and plugs the card into pcscd's vpcd driver.
#include "cardsim/CardImage.h"
#include "cardsim/VpcdClient.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

namespace {

std::atomic<bool> g_stop{false};

void OnSignal(int)
{
    g_stop = true;
}

int Usage()
{
    std::cerr << "usage: cardsim --image FILE [--port N (35963)] [--host 127.0.0.1] [--save FILE]\n"
                 "               [--log FILE] [--fault SPEC]... [--reconnect] [--connect-timeout MS]\n"
                 "faults: sw=<hex pattern, ? any nibble>:<nth>:<sw>  remove=N  reset=N  memory=N\n"
                 "        records=N  badmac=N  challenge=N  readbinary=N\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string image, save, log, host = "127.0.0.1";
    long port = 35963;
    long connectTimeout = 20000;
    bool reconnect = false;
    std::vector<std::string> faults;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                throw std::invalid_argument("missing value for " + arg);
            return argv[++i];
        };
        try {
            if (arg == "--image") image = value();
            else if (arg == "--port") port = std::stol(value(), nullptr, 0);
            else if (arg == "--host") host = value();
            else if (arg == "--save") save = value();
            else if (arg == "--log") log = value();
            else if (arg == "--fault") faults.push_back(value());
            else if (arg == "--reconnect") reconnect = true;
            else if (arg == "--connect-timeout") connectTimeout = std::stol(value());
            else return Usage();
        } catch (const std::exception& e) {
            std::cerr << "cardsim: " << e.what() << "\n";
            return Usage();
        }
    }
    if (image.empty() || port <= 0 || port > 65535)
        return Usage();
    try {
        CardSim::Card card(CardSim::CardImage::Load(image));
        for (const auto& spec : faults) {
            std::string error;
            if (!card.Faults().Add(spec, error)) {
                std::cerr << "cardsim: " << error << "\n";
                return 2;
            }
        }
        if (!log.empty())
            card.Log().OpenFile(log);
        std::signal(SIGTERM, OnSignal);
        std::signal(SIGINT, OnSignal);
        CardSim::VpcdClient client(card, host, static_cast<uint16_t>(port));
        int result = 0;
        do {
            std::string error;
            if (!client.Serve(g_stop, static_cast<int>(connectTimeout), error)) {
                std::cerr << "cardsim: " << error << "\n";
                result = 1;
                break;
            }
        } while (reconnect && !g_stop);
        if (!save.empty())
            CardSim::CardImage::Save(card.State(), save);
        return result;
    } catch (const std::exception& e) {
        std::cerr << "cardsim: " << e.what() << "\n";
        return 1;
    }
}
