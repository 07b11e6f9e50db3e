# shellcheck shell=bash
# The step runner that scripts/test-win32 and scripts/test-package share, and
# the one fail of every step. A runner names its steps in order and reads its
# command line with steps_choose, then runs each step asked for with step
# (a step is a program of its own: it gets what it needs as arguments):
#   steps_choose one two three -- "$@"
#   step one tests/x/one_steps.sh "$build"
#   steps_done
# A step's output is shown as it runs and its time once it ends; the first
# step that fails ends the run, naming it, and steps_done fails when a step
# asked for did not run.

# Says why the run or the step stops, and stops it.
fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# Sourced again (the steps' helpers source it too), it keeps what it has.
if [[ -z "${steps_sourced:-}" ]]; then
  steps_sourced=1
  steps_all=()    # the runner's steps, in the order they run
  steps_wanted=() # those asked for
  steps_ran=()    # those that ran and passed
fi

# steps_choose STEP... -- ARG...: the runner's steps, then its arguments:
# none for every step, --list to print the steps (and exit), or the names of
# the steps to run.
steps_choose() {
  steps_all=()
  while (($#)) && [[ "$1" != -- ]]; do
    steps_all+=("$1")
    shift
  done
  (($#)) || fail "steps_choose: no -- after the steps"
  shift
  if [[ "${1:-}" == --list ]]; then
    printf '%s\n' "${steps_all[@]}"
    exit 0
  fi
  steps_wanted=("$@")
  ((${#steps_wanted[@]})) || steps_wanted=("${steps_all[@]}")
  local name
  for name in "${steps_wanted[@]}"; do
    [[ " ${steps_all[*]} " == *" $name "* ]] ||
      fail "no step named '$name'; the steps: ${steps_all[*]}"
  done
}

# True when the step $1 was asked for.
asked() { [[ " ${steps_wanted[*]} " == *" $1 "* ]]; }

# step NAME COMMAND...: runs COMMAND as the step NAME when that step was
# asked for (step_run when it is not one of steps_choose's).
step() {
  asked "$1" || return 0
  step_run "$@"
}

# step_run NAME COMMAND...: runs COMMAND, a program, and says how long it
# took; fails, naming it, when it fails. NAME may name several of the
# runner's steps, separated by spaces, when COMMAND runs them all.
step_run() {
  local name="$1" started=$SECONDS status=0 step_names
  shift
  "$@" || status=$?
  ((status == 0)) || fail "step $name ended with status $status after $((SECONDS - started)) s"
  echo "-- Step $name passed in $((SECONDS - started)) s"
  read -r -a step_names <<<"$name"
  steps_ran+=("${step_names[@]}")
}

# Fails unless every step asked for ran.
steps_done() {
  local name
  for name in "${steps_wanted[@]}"; do
    [[ " ${steps_ran[*]} " == *" $name "* ]] || fail "step $name was asked for but did not run"
  done
}
