#include "platform/runtime/runtime.h"
#include "shell/frm_orvane.h"

// Start never returns; the run time sets the exit status.
int main() {
  runtime::Start(FrmOrvane, Form_Load);
}
