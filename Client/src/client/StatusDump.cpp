// CStunClient: the periodic picture of the client and its peers in the debug log.
#include "client/CStunClient.h"

void CStunClient::DumpStatus()
{
    pruneIntroductionTimes();
    if (!IsDebugEnabled())
        return;

    DebugLog("\n\n***MyRank: %u MyMaxPktRate: %d MyRegSrvID: %s CurStatus: %d ***\n", MyRank, MyMaxPktRate,
             MyRegSrvID.c_str(), status());
    DebugLog("Current Online Users in Local cache:\n");
    for (auto& [name, group] : m_groups)
        for (const auto& [user, peer] : group)
            DebugLog("<Group:%s, UserName:%s Version: %s>: Internal:%s, External:%s/%d(Life:%d) CurrPathID: %s "
                     "DirectReach: %d, SameLan: %d, IsPath2Reachable: %d, RegSrvInfo: %s\n",
                     name.c_str(), user.c_str(), peer.Version.c_str(), peer.internalIP.c_str(), peer.externalIP.c_str(),
                     peer.externalPort, peer.Life, pathText(peer.CurrPathID).c_str(), peer.DirectReach, peer.SameLan,
                     peer.IsPath2Reachable, peer.RegSrvInfo.c_str());
    DebugLog("***************end************\n");
}
