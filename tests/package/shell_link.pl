# Prints what a Windows shell link (.lnk) holds, one "name=value" a line: target (the local
# path it points to), and of its strings those it has: name (the description), relative,
# working (the working folder), arguments, icon. Only Perl's core, so that the test needs
# no Windows tool to read what the installer wrote.
#
# Usage: perl shell_link.pl FILE.lnk
use strict;
use warnings;
use Encode qw(decode);

binmode STDOUT, ":encoding(UTF-8)";

open my $file, '<:raw', $ARGV[0] or die "$ARGV[0]: $!\n";
my $data = do { local $/; <$file> };
die "$ARGV[0]: not a shell link\n" unless length($data) >= 76 && unpack('V', $data) == 0x4C;

my $flags = unpack('V', substr($data, 20, 4));
my $pos = 76;
# The item list the shell resolves; the local path is read from the link information instead.
$pos += 2 + unpack('v', substr($data, $pos, 2)) if $flags & 0x1;
my $target = '';
if ($flags & 0x2) {
  my ($size, undef, $info_flags, undef, $base_offset) = unpack('V5', substr($data, $pos, 20));
  if ($info_flags & 0x1) {
    ($target) = unpack('Z*', substr($data, $pos + $base_offset));
  }
  $pos += $size;
}
print "target=$target\n";

my $unicode = $flags & 0x80;
my @strings = ([name => 0x4], [relative => 0x8], [working => 0x10], [arguments => 0x20],
               [icon => 0x40]);
for my $string (@strings) {
  my ($name, $bit) = @$string;
  next unless $flags & $bit;
  my $count = unpack('v', substr($data, $pos, 2));
  $pos += 2;
  my $bytes = $unicode ? 2 * $count : $count;
  my $value = substr($data, $pos, $bytes);
  $value = decode('UTF-16LE', $value) if $unicode;
  # Some writers count the closing NUL too.
  $value =~ s/\0+\z//;
  $pos += $bytes;
  print "$name=$value\n";
}
