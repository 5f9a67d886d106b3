// The commands of the tool, each a function of the session and the parsed
// command line that returns the exit status.
#ifndef CMQUERY_COMMANDS_H
#define CMQUERY_COMMANDS_H

#include "arguments.h"
#include "session.h"

#include <ostream>

namespace cmquery {

typedef int (*CommandHandler)(Session& session, const Invocation& inv, std::ostream& out);

int RunList(Session& session, const Invocation& inv, std::ostream& out);
int RunShow(Session& session, const Invocation& inv, std::ostream& out);
int RunGet(Session& session, const Invocation& inv, std::ostream& out);
int RunQuery(Session& session, const Invocation& inv, std::ostream& out);
int RunSet(Session& session, const Invocation& inv, std::ostream& out);
int RunClone(Session& session, const Invocation& inv, std::ostream& out);
int RunAdd(Session& session, const Invocation& inv, std::ostream& out);
int RunDelete(Session& session, const Invocation& inv, std::ostream& out);
int RunExport(Session& session, const Invocation& inv, std::ostream& out);
int RunApply(Session& session, const Invocation& inv, std::ostream& out);
int RunHelp(Session& session, const Invocation& inv, std::ostream& out);

} // namespace cmquery

#endif
