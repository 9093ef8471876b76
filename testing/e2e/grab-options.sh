# The options of nivra-grab, sourced by it and by scripts/run, which hands them on and
# checks them before it installs, builds or runs anything: a wrong one would otherwise show
# only after all of that, as a failed grab.

# Digits with at most one decimal point, as the simulated camera reads them.
grab_decimal='([0-9]+(\.[0-9]*)?|\.[0-9]+)'
# grab_above_zero_up_to NUMBER HIGH
grab_above_zero_up_to() { awk -v x="$1" -v high="$2" 'BEGIN { exit !(x > 0 && x <= high) }'; }

# grab_share_valid TEXT: a share from 0 to 1.
grab_share_valid() { [[ $1 =~ ^$grab_decimal$ ]] && awk -v x="$1" 'BEGIN { exit !(x <= 1) }'; }

# grab_scene_valid SPEC: wall:MM or tilted:NEAR_MM:FAR_MM, each distance within the
# simulated camera's 10 m.
grab_scene_valid() {
  if [[ $1 =~ ^wall:$grab_decimal$ ]]; then
    grab_above_zero_up_to "${BASH_REMATCH[1]}" 10000
  elif [[ $1 =~ ^tilted:$grab_decimal:$grab_decimal$ ]]; then
    grab_above_zero_up_to "${BASH_REMATCH[1]}" 10000 && grab_above_zero_up_to "${BASH_REMATCH[3]}" 10000
  else
    return 1
  fi
}

# grab_rate_valid TEXT: frames per second, as the simulated camera takes them.
grab_rate_valid() { [[ $1 =~ ^$grab_decimal$ ]] && grab_above_zero_up_to "$1" 100000; }

# parse_grab_options PROGRAM ARGUMENT...: checks the arguments and sets frames, loss,
# frame_rate, scene, check_every and grab_build_dir from those given. At the first that is
# wrong it says on standard error, as PROGRAM, which argument it is and why, and returns 2.
parse_grab_options() {
  local program=$1 option value reason
  shift
  grab_build_dir=
  while [ $# -gt 0 ]; do
    option=$1
    case $option in
      --build-dir | --frames | --loss | --frame-rate | --scene | --check-every) ;;
      -*) echo "$program: unknown option '$option'" >&2; return 2 ;;
      *) echo "$program: unexpected argument '$option': not an option" >&2; return 2 ;;
    esac
    if [ $# -lt 2 ]; then
      echo "$program: $option needs a value" >&2
      return 2
    fi
    value=$2
    reason=
    case $option in
      --build-dir) [ -n "$value" ] && grab_build_dir=$value || reason="not a folder" ;;
      --frames) [[ $value =~ ^[1-9][0-9]*$ ]] && frames=$value || reason="not a whole number of frames above 0" ;;
      --loss) grab_share_valid "$value" && loss=$value || reason="not a share from 0 to 1" ;;
      --frame-rate) grab_rate_valid "$value" && frame_rate=$value ||
        reason="not a number of frames per second above 0 and up to 100000" ;;
      --scene) grab_scene_valid "$value" && scene=$value ||
        reason="not wall:MM or tilted:NEAR_MM:FAR_MM with distances above 0 and up to 10000 mm" ;;
      --check-every) [[ $value =~ ^[1-9][0-9]*$ ]] && check_every=$value || reason="not a whole number above 0" ;;
    esac
    if [ -n "$reason" ]; then
      echo "$program: $option '$value': $reason" >&2
      return 2
    fi
    shift 2
  done
}
