// The process-wide pipe-dead flags.

#include "transport/pipe_health.h"

namespace zyl {

PipeHealth &pipeHealth()
{
    static PipeHealth *health = new PipeHealth;
    return *health;
}

}  // namespace zyl
