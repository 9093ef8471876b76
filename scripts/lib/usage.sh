# usage_on_help ARGUMENT...: with -h or --help among the arguments, prints the usage given
# on standard input and ends the script with status 0, before it installs, builds or runs
# anything.
usage_on_help() {
  local argument
  for argument in "$@"; do
    case $argument in
    -h | --help)
      cat
      exit 0
      ;;
    esac
  done
}
