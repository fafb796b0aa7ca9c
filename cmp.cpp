/*
 * Reads cases.txt, where each line holds three hex fields: the input bytes and the expected UTF-8
 * under gbk and under GB2312. It decodes the input under both labels, dropping invalid bytes, and
 * counts mismatches, printing the first five of each.
 */
#include "text/text_codec.h"
#include "text/utf.h"
#include <fstream>
#include <iostream>
#include <sstream>
using namespace quillmark;
// Reads pairs of hex digits; a trailing odd digit is ignored, so "41e" gives "A".
std::string unhex(const std::string& h){std::string o;for(size_t i=0;i+1<h.size();i+=2)o+=char(std::stoi(h.substr(i,2),nullptr,16));return o;}
int main(){std::ifstream f("cases.txt");std::string line;int n=0,bad[2]={0,0};
 while(std::getline(f,line)){std::istringstream s(line);std::string a,b,c;s>>a>>b>>c;n++;
  std::string in=unhex(a);
  const char* labels[2]={"gbk","GB2312"};std::string exp[2]={unhex(b),unhex(c)};
  for(int k=0;k<2;k++){auto t=decodeBytes(in,codecFor(std::string(labels[k])),DecodeMode::DropInvalid);std::string got=t?u32ToUtf8(*t):"(none)";
   if(got!=exp[k]){if(bad[k]++<5)std::cout<<labels[k]<<" "<<a<<" got "<<got<<" want "<<exp[k]<<"\n";}}}
 std::cout<<n<<" cases; gbk mismatches "<<bad[0]<<", gb2312 mismatches "<<bad[1]<<"\n";}
